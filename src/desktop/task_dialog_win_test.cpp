// The running dialog, the confirmation and the removal box on Wine's real user interface. Needs
// a display: scripts/dialog-tests.sh runs these under Xvfb in English, Spanish and Chinese and
// takes a screenshot of each dialog (MH_SCREENSHOT_DIR); elsewhere they are skipped.
// A helper thread finds each dialog of this process, checks its texts and presses its buttons.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "desktop/dialog_test_texts_win.h"
#include "desktop/messages.h"
#include "desktop/messages_win.h"
#include "desktop/task_dialog.h"
#include "desktop/task_dialog_win.h"
#include "fixtures/files.h"
#include "platform/text.h"

namespace desktop {
namespace {

std::string variable(const wchar_t* name) {
  wchar_t buffer[1024];
  DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
  return n == 0 || n >= 1024 ? std::string() : platform::Narrow(std::wstring_view(buffer, n));
}

// Started by scripts/dialog-tests.sh, which gives the language, Wine's desktop settings for a
// display without a window manager, and the fonts. Elsewhere (the whole binary's run under Wine)
// these are left to it.
bool underDialogScript() {
  return !variable(L"DISPLAY").empty() && !variable(L"MH_EXPECT_LANGUAGE").empty();
}

// The visible top-level dialog window of this process titled "Morvanta Helper", waiting up to
// 10 seconds for it.
HWND findDialog() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    struct Search {
      HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          DWORD pid = 0;
          GetWindowThreadProcessId(window, &pid);
          wchar_t title[64] = {};
          GetWindowTextW(window, title, 64);
          if (pid == GetCurrentProcessId() && IsWindowVisible(window) &&
              std::wstring(title) == L"Morvanta Helper") {
            reinterpret_cast<Search*>(data)->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

// What is wrong with how the dialog is placed and how its buttons hold their texts, empty when
// nothing is: it is centred in its monitor's work area (Wine leaves every task dialog of a
// process but the first at the top-left corner), and each push button keeps its border and an
// average character of its font between its text and either edge (Wine sizes buttons to the
// bare text).
std::string layoutFaultsOf(HWND dialog) {
  std::string faults;
  RECT window{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetWindowRect(dialog, &window);
  GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  const long dx = (window.left - work.left) - (work.right - window.right);
  const long dy = (window.top - work.top) - (work.bottom - window.bottom);
  if (std::abs(dx) > 1 || std::abs(dy) > 1)
    faults +=
        "not centred: " + std::to_string(window.left) + "," + std::to_string(window.top) + "\n";
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t name[16] = {}, text[256] = {};
        GetClassNameW(child, name, 16);
        const LONG type = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
        if (lstrcmpiW(name, L"Button") != 0 || !IsWindowVisible(child) ||
            (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON))
          return TRUE;
        const int length = GetWindowTextW(child, text, 256);
        // The button's own device context, given back however this ends.
        auto release = [child](HDC dc) { ReleaseDC(child, dc); };
        std::unique_ptr<std::remove_pointer_t<HDC>, decltype(release)> dc(GetDC(child), release);
        SelectObject(dc.get(), reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        RECT measured{};
        DrawTextW(dc.get(), text, length, &measured, DT_CALCRECT | DT_SINGLELINE);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc.get(), &metrics);
        RECT button{};
        GetWindowRect(child, &button);
        const long room = (button.right - button.left) - (measured.right - measured.left);
        if (room < 2 * (GetSystemMetrics(SM_CXEDGE) + metrics.tmAveCharWidth))
          *reinterpret_cast<std::string*>(data) +=
              "cramped: " + platform::Narrow(std::wstring_view(text, length)) + "\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&faults));
  return faults;
}

// When the run takes screenshots: tells the script this dialog shows, and waits for its picture.
void screenshot(const std::string& name) {
  std::string folder = variable(L"MH_SCREENSHOT_DIR");
  if (folder.empty()) return;
  fixtures::WriteFile(folder + "\\" + name + ".ready", "");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(fixtures::PathOf(folder + "\\" + name + ".png")) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

enum class Press { First, Second, Close, Cancel, Escape, CloseBox, Enter };

void press(HWND dialog, Press how) {
  switch (how) {
    case Press::First:
      SendMessageW(dialog, TDM_CLICK_BUTTON, 100, 0);
      break;
    case Press::Second:
      SendMessageW(dialog, TDM_CLICK_BUTTON, 101, 0);
      break;
    case Press::Close:
      SendMessageW(dialog, TDM_CLICK_BUTTON, IDCLOSE, 0);
      break;
    case Press::Cancel:
      SendMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
      break;
    case Press::CloseBox:
      PostMessageW(dialog, WM_CLOSE, 0, 0);
      break;
    case Press::Escape:
    case Press::Enter: {
      // The key as the focused control gets it; the dialog manager turns it into the default
      // button (Enter) or cancellation (Esc).
      WPARAM key = how == Press::Enter ? VK_RETURN : VK_ESCAPE;
      HWND focus = GetWindow(dialog, GW_CHILD);
      DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
      GUITHREADINFO info{sizeof info};
      if (GetGUIThreadInfo(thread, &info) && info.hwndFocus) focus = info.hwndFocus;
      PostMessageW(focus ? focus : dialog, WM_KEYDOWN, key, 0);
      PostMessageW(focus ? focus : dialog, WM_KEYUP, key, 0xC0000000);
      break;
    }
  }
}

// The language the run was started in (MH_EXPECT_LANGUAGE: en, es or zh), as a preferred list.
std::vector<std::string> expectedLanguages() {
  std::string code = variable(L"MH_EXPECT_LANGUAGE");
  return code.empty() ? std::vector<std::string>{} : std::vector<std::string>{code};
}

TEST(DialogUnderXvfb, WordsFollowTheUsersLanguage) {
  if (!underDialogScript()) GTEST_SKIP() << "run by scripts/dialog-tests.sh under Xvfb";
  for (const auto& entry : uiWords)
    EXPECT_EQ(words(entry.key), WordsFor(entry.key, expectedLanguages())) << entry.key;
}

TEST(DialogUnderXvfb, EveryWayOutOfTheRunningDialog) {
  if (!underDialogScript()) GTEST_SKIP() << "run by scripts/dialog-tests.sh under Xvfb";
  struct Case {
    const char* name;
    std::vector<Press> presses;  // for the running dialog, then the confirmation
    bool opened, removed;
  } cases[] = {
      {"running", {Press::First}, true, false},
      {"enter", {Press::Enter}, true, false},
      {"close", {Press::Close}, false, false},
      // Esc in the running dialog (Close as its only standard button) is left out: Wine's
      // task dialog stays open on it, where Windows closes it (TDF_ALLOW_DIALOG_CANCELLATION).
      {"close box", {Press::CloseBox}, false, false},
      {"confirm", {Press::Second, Press::First}, false, true},
      {"confirm enter", {Press::Second, Press::Enter}, false, true},
      {"confirm cancel", {Press::Second, Press::Cancel}, false, false},
      {"confirm escape", {Press::Second, Press::Escape}, false, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> seen;    // the texts of each dialog
    std::vector<std::string> faults;  // what is wrong with each dialog's layout
    bool stuck = false;               // a press that did not close its dialog
    std::thread user([&] {
      for (size_t i = 0; i < c.presses.size(); ++i) {
        HWND dialog = findDialog();
        if (!dialog) return;
        seen.push_back(TextsOf(dialog));
        faults.push_back(layoutFaultsOf(dialog));
        // One picture of each dialog per language: the running dialog and the confirmation.
        if (std::string(c.name) == "confirm") screenshot(i == 0 ? "running" : "confirm");
        press(dialog, c.presses[i]);
        // Wait for it to go before looking for the next; one that stays is closed by force so
        // that the run goes on, and the case fails.
        for (int wait = 0; wait < 200 && IsWindow(dialog); ++wait) Sleep(25);
        if (IsWindow(dialog)) {
          stuck = true;
          SendMessageW(dialog, TDM_CLICK_BUTTON, IDCANCEL, 0);
          return;
        }
      }
    });
    int opened = 0, removed = 0;
    WhileRunningWith("http://localhost:8787/app/fonts/",
                     {taskDialog, [](std::string_view key) { return words(key); },
                      [&](const std::string&) { ++opened; }, [&] { ++removed; }});
    user.join();
    EXPECT_FALSE(stuck) << c.name << ": the dialog stayed after the press";
    EXPECT_EQ(opened, c.opened ? 1 : 0) << c.name;
    EXPECT_EQ(removed, c.removed ? 1 : 0) << c.name;
    ASSERT_EQ(seen.size(), c.presses.size()) << c.name << ": a dialog did not show";
    for (size_t i = 0; i < faults.size(); ++i)
      EXPECT_EQ(faults[i], "") << c.name << ", dialog " << i + 1 << "\n" << seen[i];
    EXPECT_NE(seen[0].find(words("running")), std::string::npos) << c.name << "\n" << seen[0];
    EXPECT_NE(seen[0].find(words("openPage")), std::string::npos) << c.name << "\n" << seen[0];
    EXPECT_NE(seen[0].find(words("remove")), std::string::npos) << c.name << "\n" << seen[0];
    if (seen.size() > 1) {
      EXPECT_NE(seen[1].find(words("removeAsk")), std::string::npos) << c.name << "\n" << seen[1];
      EXPECT_NE(seen[1].find(words("removeNow")), std::string::npos) << c.name << "\n" << seen[1];
    }
  }
}

TEST(DialogUnderXvfb, TheRemovalBoxShowsTheRemovedWordsAndWaitsForTheUser) {
  if (!underDialogScript()) GTEST_SKIP() << "run by scripts/dialog-tests.sh under Xvfb";
  std::string seen;
  std::atomic<bool> pressed = false;
  std::thread user([&] {
    HWND box = findDialog();
    if (!box) return;
    seen = TextsOf(box);
    screenshot("removed");
    pressed = true;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  tell(words("removed"));
  user.join();
  EXPECT_TRUE(pressed);
  EXPECT_NE(seen.find(words("removed")), std::string::npos) << seen;
}

}  // namespace
}  // namespace desktop
