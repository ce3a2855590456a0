// The calls into Windows behind words, tell and openURL.
#include <windows.h>

#include <vector>

#include "desktop/messages.h"
#include "desktop/messages_win.h"
#include "platform/process.h"
#include "platform/system_library.h"
#include "platform/text.h"

namespace desktop {
namespace {

// The user's preferred user-interface languages as names ("es-ES"), most preferred first; empty
// when Windows gives none or the call fails.
std::vector<std::string> preferredLanguages() {
  ULONG count = 0, size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0)
    return {};
  std::vector<wchar_t> buffer(size);
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size)) return {};
  // A list of zero-terminated names ending with an empty one.
  std::vector<std::string> names;
  for (size_t i = 0; i < buffer.size() && buffer[i] != L'\0';) {
    std::wstring_view name(&buffer[i]);
    names.push_back(platform::Narrow(name));
    i += name.size() + 1;
  }
  return names;
}

}  // namespace

std::string words(std::string_view key) {
  return WordsFor(key, preferredLanguages());
}

void tell(const std::string& text) {
  using MessageBoxWType = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  static auto messageBox =
      reinterpret_cast<MessageBoxWType>(platform::SystemFunction(L"user32.dll", "MessageBoxW"));
  if (!messageBox) return;
  messageBox(nullptr, platform::Wide(text).c_str(), platform::Wide(kTitle).c_str(),
             MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void openURL(const std::string& address) {
  if (auto folder = platform::SystemFolder())
    OpenURLWith(platform::SystemProcesses(), *folder, address);
}

}  // namespace desktop
