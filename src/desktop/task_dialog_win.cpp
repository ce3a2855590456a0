// taskDialog through comctl32's TaskDialogIndirect (version 6, which the manifest asks for),
// loaded from the system folder at first use; whileRunning with the real dialog, words, browser
// and removal.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <cstring>
#include <memory>

#include "desktop/integration.h"
#include "desktop/messages.h"
#include "desktop/messages_win.h"
#include "desktop/task_dialog.h"
#include "desktop/task_dialog_win.h"
#include "platform/system_library.h"

namespace windows {
namespace {

static_assert(sizeof(void*) != 8 || sizeof(TASKDIALOGCONFIG) == 160,
              "TASKDIALOGCONFIG is 160 bytes on 64-bit Windows");
static_assert(sizeof(void*) != 8 || sizeof(TASKDIALOG_BUTTON) == 12,
              "TASKDIALOG_BUTTON is 12 bytes on 64-bit Windows");

constexpr BlockShape shape{sizeof(TASKDIALOGCONFIG), alignof(TASKDIALOGCONFIG),
                           sizeof(TASKDIALOG_BUTTON), alignof(TASKDIALOG_BUTTON)};

using TaskDialogIndirectType = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

}  // namespace

DialogResult taskDialog(const std::string& instruction, const std::string& content,
                        uint32_t commonButtons, const std::vector<std::string>& buttons) {
  static auto taskDialogIndirect = reinterpret_cast<TaskDialogIndirectType>(
      platform::SystemFunction(L"comctl32.dll", "TaskDialogIndirect"));
  if (!taskDialogIndirect) return {};

  TaskDialogSpec spec{std::string(title), instruction, content, buttons, commonButtons};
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
  BlockLayout places = layout(shape, buttons.size(), texts);
  std::unique_ptr<std::byte[]> block(new std::byte[places.total]());
  for (size_t i = 0; i < texts.size(); ++i)
    std::memcpy(block.get() + places.texts[i], texts[i].data(), texts[i].size() * sizeof(char16_t));
  auto text = [&](size_t i) { return reinterpret_cast<PCWSTR>(block.get() + places.texts[i]); };
  for (size_t i = 0; i < buttons.size(); ++i) {
    TASKDIALOG_BUTTON entry{};
    entry.nButtonID = firstButtonId + static_cast<int>(i);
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
  if (!buttons.empty()) {
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = reinterpret_cast<const TASKDIALOG_BUTTON*>(block.get() + places.buttons);
    config.nDefaultButton = firstButtonId;
  }
  std::memcpy(block.get(), &config, sizeof config);

  // The dialog's window and message loop belong to this thread until the call returns.
  int pressed = 0;
  if (taskDialogIndirect(reinterpret_cast<const TASKDIALOGCONFIG*>(block.get()), &pressed, nullptr,
                         nullptr) != S_OK)
    return {};
  return {indexOf(pressed, buttons.size()), true};
}

void whileRunning(const desktop::Context& context, const std::string& fontsPage) {
  whileRunningWith(fontsPage, {taskDialog, [](std::string_view key) { return words(key); },
                               [](const std::string& address) { openURL(address); },
                               [&context] { (void)desktop::RemoveApp(context); }});
}

}  // namespace windows
