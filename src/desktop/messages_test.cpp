/*
 * Pins down the choice of language, the word table, the quoting of arguments and the command line
 * that opens a page. LanguageOf, WordsFor and QuoteArgument are called directly, with expected
 * values written out by hand. OpenURLWith runs against a fake that records each start request, so
 * no browser opens. Changing a text or a key in uiWords can therefore need a matching change here.
 */
#include "desktop/messages.h"

#include <gtest/gtest.h>

#include <set>

#include "fixtures/fake_processes.h"

namespace desktop {
namespace {

TEST(Words, LanguageComesFromTheFirstPreferredLanguageOnly) {
  struct Case {
    std::vector<std::string> preferred;
    // Names of mixed case are there because matching works on the lower-cased name. "esperanto"
    // and "zhx-CN" begin with a known code but have no hyphen right after it, so they fall back to
    // English.
    std::string_view language;
  } cases[] = {
      {{"es-ES"}, "es"},          {{"es-419"}, "es"}, {{"ES"}, "es"},    {{"zh-CN"}, "zh"},
      {{"zh-Hans-CN"}, "zh"},     {{"zh-TW"}, "zh"},  {{"en-GB"}, "en"}, {{"EN-us"}, "en"},
      {{"fr-FR", "es-ES"}, "en"}, {{"pt-BR"}, "en"},  {{}, "en"},        {{"esperanto"}, "en"},
      {{"zhx-CN"}, "en"},         {{""}, "en"},
  };
  for (const auto& c : cases) {
    // front() on an empty list is undefined, so the empty case gets a label of its own.
    std::string name = c.preferred.empty() ? "(none)" : c.preferred.front();
    EXPECT_EQ(LanguageOf(c.preferred), c.language) << name;
  }
}

TEST(Words, GivesTheTextOfTheUsersLanguage) {
  EXPECT_EQ(WordsFor("running", {"es-ES"}), "Morvanta Helper está en marcha");
  EXPECT_EQ(WordsFor("openPage", {"es-419"}), "Abrir la página de fuentes");
  EXPECT_EQ(WordsFor("remove", {"es-ES"}), "Quitar\u2026");
  EXPECT_EQ(WordsFor("running", {"zh-TW"}), "Morvanta Helper 正在运行");
  // Spanish in second place is not consulted: an unsupported first language gives English.
  EXPECT_EQ(WordsFor("running", {"fr-FR", "es-ES"}), "Morvanta Helper is running");
  EXPECT_EQ(WordsFor("remove", {"EN-us"}), "Remove\u2026");
  EXPECT_EQ(WordsFor("no such key", {"es-ES"}), "");
}

TEST(Words, EveryKeyHasThreeTextsAndTheEllipsisIsOneCharacter) {
  std::set<std::string_view> keys;
  for (const auto& entry : uiWords) {
    keys.insert(entry.key);
    for (std::string_view text : {entry.en, entry.es, entry.zh}) {
      EXPECT_FALSE(text.empty()) << entry.key;
      EXPECT_EQ(text.find("..."), std::string_view::npos) << entry.key;
    }
  }
  // uiWords has eight entries and eight different keys are expected, so this equality also rules
  // out a duplicate key, which the set alone would hide.
  EXPECT_EQ(keys,
            (std::set<std::string_view>{"running", "runningText", "openPage", "remove", "removeAsk",
                                        "removeAskText", "removeNow", "removed"}));
}

TEST(CommandLine, QuotesAnArgumentSoWindowsReadsItBackWhole) {
  // Arguments and results are C++ literals, so each backslash shown twice is one character.
  // "C:\\Program Files\\" ends in one backslash, which the result doubles before the closing
  // quote.
  struct Case {
    std::string argument, quoted;
  } cases[] = {
      {"https://morvanta.com/app/fonts/", "https://morvanta.com/app/fonts/"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},  // the closing quote stays a quote
      {"a\\\\\"b c", "\"a\\\\\\\\\\\"b c\""},                // backslashes before a quote doubled
      {"C:\\no\\spaces", "C:\\no\\spaces"},                  // backslashes alone stay as they are
      {"x&y|z", "x&y|z"},  // no command interpreter reads it: nothing to escape
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteArgument(c.argument), c.quoted) << c.argument;
}

TEST(OpenURL, StartsRundll32FromTheSystemFolderWithTheAddressAsOneArgument) {
  fixtures::FakeProcesses processes;
  OpenURLWith(processes, "C:\\Windows\\system32", "http://localhost:8787/app/fonts/");
  OpenURLWith(processes, "C:\\Windows\\system32", "http://x/a b\"c");
  OpenURLWith(processes, "", "http://x/");  // no system folder: nothing is started
  // Three calls but two starts, since the empty folder starts nothing. The assertion ends the test
  // on a wrong count, before started[0] and started[1] are read.
  ASSERT_EQ(processes.started.size(), 2u);
  EXPECT_EQ(processes.started[0].program, "C:\\Windows\\system32\\rundll32.exe");
  EXPECT_EQ(processes.started[0].commandLine,
            "rundll32.exe url.dll,FileProtocolHandler http://localhost:8787/app/fonts/");
  EXPECT_EQ(processes.started[1].commandLine,
            "rundll32.exe url.dll,FileProtocolHandler \"http://x/a b\\\"c\"");
}

}  // namespace
}  // namespace desktop
