/*
 * Looks up the system's text for an error code, trims and narrows it, and falls back to the number
 * when nothing is left.
 */
#include "platform/system_error_win.h"

#include <windows.h>

#include "platform/text.h"

namespace platform {

std::string SystemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own allocation's address in buffer, hence the cast
  // and LocalFree.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer) {
    while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' ')) {
      --n;
    }
    text = Narrow(std::wstring_view(buffer, n));
  }
  if (buffer) LocalFree(buffer);
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

}  // namespace platform
