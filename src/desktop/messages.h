// What the program says to the user through Windows: the user-interface words in English,
// Spanish and Chinese with the choice of language, the message box (tell) and the opening of a
// web address in the user's browser (openURL). Removal, the running dialog and the entry call
// them through messages_win.h.
//
// The choice of language and the command lines are pure functions (this file, messages.cpp),
// tested in both builds; the calls into Windows are in messages_win.cpp (messages_win.h).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace desktop {

// The window title of every message box and dialog.
inline constexpr std::string_view kTitle = "Morvanta Helper";

struct WordEntry {
  std::string_view key;
  std::string_view en, es, zh;
};

// Every word key with its texts, in English, Spanish and Chinese.
extern const std::array<WordEntry, 8> uiWords;

// The language code ("en", "es" or "zh") for the user's preferred user-interface languages, most
// preferred first: only the first counts, lower-cased; a code wins when it equals that name or
// begins it followed by "-". Anything else, an empty list included, is "en".
std::string_view LanguageOf(const std::vector<std::string>& preferred);

// The text of key in the language of preferred; the empty text for a key not in uiWords.
std::string WordsFor(std::string_view key, const std::vector<std::string>& preferred);

// argument quoted so that a program that splits its command line the Windows way
// (CommandLineToArgvW, the C runtime) reads it back as one argument, unchanged: left as it is
// when it has no space, tab, line break or double quote and is not empty; else between double
// quotes with each double quote escaped by a backslash and the backslashes before a double quote
// (or the closing one) doubled.
std::string QuoteArgument(std::string_view argument);

// The start of rundll32 that opens address with the user's default handler: the program in
// systemFolder, the command line "rundll32.exe url.dll,FileProtocolHandler" and the address as
// one argument.
platform::StartRequest OpenURLRequest(std::string_view systemFolder, std::string_view address);

// openURL through processes: rundll32 from systemFolder; a failure to start is passed over.
void OpenURLWith(const platform::Processes& processes, std::string_view systemFolder,
                 std::string_view address);

}  // namespace desktop
