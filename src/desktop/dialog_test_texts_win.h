// For the Windows dialog tests only (task_dialog_win_test.cpp, windows_install_win_test.cpp):
// the texts a shown window holds, read the way a user reads them off its controls.
#pragma once

#include <windows.h>

#include <string>

#include "platform/text.h"

namespace desktop {

// Every text of the window's children, joined by line breaks.
inline std::string TextsOf(HWND window) {
  std::wstring all;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t text[1024] = {};
        GetWindowTextW(child, text, 1024);
        *reinterpret_cast<std::wstring*>(data) += std::wstring(text) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return platform::Narrow(all);
}

}  // namespace desktop
