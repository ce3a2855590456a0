// taskDialog through comctl32's TaskDialogIndirect (version 6, which the manifest asks for),
// loaded from the system folder at first use; whileRunning with the real dialog, words, browser
// and removal.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "desktop/integration.h"
#include "desktop/messages.h"
#include "desktop/messages_win.h"
#include "desktop/task_dialog.h"
#include "desktop/task_dialog_win.h"
#include "platform/system_library.h"

namespace desktop {
namespace {

static_assert(sizeof(void*) != 8 || sizeof(TASKDIALOGCONFIG) == 160,
              "TASKDIALOGCONFIG is 160 bytes on 64-bit Windows");
static_assert(sizeof(void*) != 8 || sizeof(TASKDIALOG_BUTTON) == 12,
              "TASKDIALOG_BUTTON is 12 bytes on 64-bit Windows");

constexpr BlockShape kShape{sizeof(TASKDIALOGCONFIG), alignof(TASKDIALOGCONFIG),
                            sizeof(TASKDIALOG_BUTTON), alignof(TASKDIALOG_BUTTON)};

using TaskDialogIndirectType = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// A window's device context with a font selected into it, given back on every way out.
class WindowDC {
 public:
  WindowDC(HWND window, HFONT font) : window_(window), dc_(GetDC(window)) {
    if (dc_ && font) old_ = SelectObject(dc_, font);
  }
  ~WindowDC() {
    if (!dc_) return;
    if (old_) SelectObject(dc_, old_);
    ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

Box boxOf(const RECT& r) {
  return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
          static_cast<int>(r.bottom - r.top)};
}

// A child's place in its dialog's client coordinates.
Box clientBoxOf(HWND dialog, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
  return boxOf(r);
}

bool isPushButton(HWND child) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  const LONG type = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
  return lstrcmpiW(name, L"Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// The dialog's own push buttons, and the left margin of its other controls. Only its direct
// children count: Wine builds the dialog of plain controls, while Windows draws its buttons in a
// container of its own and sizes them itself, so there this finds none and nothing is refitted.
struct DialogControls {
  std::vector<HWND> buttons;
  int margin = -1;
};

DialogControls controlsOf(HWND dialog) {
  DialogControls found;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    // Its own style, not IsWindowVisible: the dialog itself does not show yet.
    if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    if (isPushButton(child)) {
      found.buttons.push_back(child);
      continue;
    }
    const int left = clientBoxOf(dialog, child).left;
    if (found.margin < 0 || left < found.margin) found.margin = left;
  }
  return found;
}

// The width of a button's text as the button draws it: its own font, "&" as a mnemonic.
int textWidthOf(HWND button) {
  wchar_t text[256] = {};
  const int length = GetWindowTextW(button, text, 256);
  WindowDC dc(button, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
  RECT r{};
  if (!dc.get() || length <= 0) return 0;
  DrawTextW(dc.get(), text, length, &r, DT_CALCRECT | DT_SINGLELINE);
  return static_cast<int>(r.right - r.left);
}

// The space Windows keeps between a push button's text and each of its edges: its 3-D border
// and four dialog units (one average character of the dialog's font).
int buttonPaddingOf(HWND button) {
  WindowDC dc(button, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  const int average = dc.get() && GetTextMetricsW(dc.get(), &metrics) ? metrics.tmAveCharWidth : 0;
  return GetSystemMetrics(SM_CXEDGE) + average;
}

void fitButtons(HWND dialog) {
  DialogControls controls = controlsOf(dialog);
  if (controls.buttons.empty()) return;
  std::vector<Box> boxes;
  std::vector<int> texts;
  for (HWND button : controls.buttons) {
    boxes.push_back(clientBoxOf(dialog, button));
    texts.push_back(textWidthOf(button));
  }
  const int padding = buttonPaddingOf(controls.buttons.front());
  ButtonFit fit =
      FitButtons(boxes, texts, padding, controls.margin < 0 ? padding : controls.margin);
  if (fit.grow > 0) {
    RECT r{};
    GetWindowRect(dialog, &r);
    SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left + fit.grow, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = fit.buttons[i];
    if (b == boxes[i]) continue;
    SetWindowPos(controls.buttons[i], nullptr, b.left, b.top, b.width, b.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Both dialogs have no owner: each is centred in the work area of the monitor it is on.
void centre(HWND dialog) {
  RECT r{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowRect(dialog, &r) ||
      !GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor))
    return;
  Box placed = CentredIn(boxOf(r), boxOf(monitor.rcWork));
  SetWindowPos(dialog, nullptr, placed.left, placed.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Once the dialog is laid out and before it shows, its buttons are fitted to their texts and the
// dialog is placed: Windows does both itself, Wine neither (see FitButtons and CentredIn). For
// every other notification, S_OK is what no callback would give.
HRESULT CALLBACK onNotification(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  if (notification == TDN_CREATED) {
    fitButtons(dialog);
    centre(dialog);
  }
  return S_OK;
}

}  // namespace

DialogResult taskDialog(const std::string& instruction, const std::string& content,
                        uint32_t commonButtons, const std::vector<std::string>& buttons) {
  static auto taskDialogIndirect = reinterpret_cast<TaskDialogIndirectType>(
      platform::SystemFunction(L"comctl32.dll", "TaskDialogIndirect"));
  if (!taskDialogIndirect) return {};

  TaskDialogSpec spec{std::string(kTitle), instruction, content, buttons, commonButtons};
  HINSTANCE instance = nullptr;
  PCWSTR icon = TD_INFORMATION_ICON;
  HMODULE self = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, nullptr, &self) &&
      FindResourceW(self, MAKEINTRESOURCEW(1), RT_GROUP_ICON)) {
    instance = self;
    icon = MAKEINTRESOURCEW(1);
  }

  // One zero-filled block that holds everything the call reads, valid until it returns.
  std::vector<std::u16string> texts = strings(spec);
  BlockLayout places = layout(kShape, buttons.size(), texts);
  std::unique_ptr<std::byte[]> block(new std::byte[places.total]());
  for (size_t i = 0; i < texts.size(); ++i)
    std::memcpy(block.get() + places.texts[i], texts[i].data(), texts[i].size() * sizeof(char16_t));
  auto text = [&](size_t i) { return reinterpret_cast<PCWSTR>(block.get() + places.texts[i]); };
  for (size_t i = 0; i < buttons.size(); ++i) {
    TASKDIALOG_BUTTON entry{};
    entry.nButtonID = kFirstButtonId + static_cast<int>(i);
    entry.pszButtonText = text(3 + i);
    std::memcpy(block.get() + places.buttons + i * sizeof entry, &entry, sizeof entry);
  }
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hInstance = instance;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = commonButtons;
  config.pszWindowTitle = text(0);
  config.pszMainIcon = icon;
  config.pszMainInstruction = text(1);
  config.pszContent = text(2);
  config.pfCallback = onNotification;
  if (!buttons.empty()) {
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = reinterpret_cast<const TASKDIALOG_BUTTON*>(block.get() + places.buttons);
    config.nDefaultButton = kFirstButtonId;
  }
  std::memcpy(block.get(), &config, sizeof config);

  // The dialog's window and message loop belong to this thread until the call returns.
  int pressed = 0;
  if (taskDialogIndirect(reinterpret_cast<const TASKDIALOGCONFIG*>(block.get()), &pressed, nullptr,
                         nullptr) != S_OK)
    return {};
  return {IndexOf(pressed, buttons.size()), true};
}

void whileRunning(const desktop::Context& context, const std::string& fontsPage) {
  WhileRunningWith(fontsPage, {taskDialog, [](std::string_view key) { return words(key); },
                               [](const std::string& address) { openURL(address); },
                               [&context] { (void)desktop::RemoveApp(context); }});
}

}  // namespace desktop
