// Windows: the installation, removal and dialogs of this folder with the registry, processes,
// message box and words of this PC.
#include "catalogue/data_folder.h"
#include "desktop/integration.h"
#include "desktop/messages.h"
#include "desktop/messages_win.h"
#include "desktop/task_dialog_win.h"
#include "desktop/windows_install.h"
#include "desktop/windows_removal.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace desktop {
namespace {

std::optional<Places> placesOfThisPC(const Context& context) {
  return PlacesOf(context.Env, catalogue::localAppData(context.Env).value_or(""));
}

}  // namespace

std::expected<Installed, std::string> SetUp(const Context& context) {
  const auto places = placesOfThisPC(context);
  SetUpResult result =
      SetUpWith(context, places, {platform::SystemRegistry(), platform::SystemProcesses()});
  if (result.error) return std::unexpected(*result.error);
  return Installed{result.started, places ? places->program : std::string()};
}

void WhileRunning(const Context& context, const std::string& fontsPage, uint16_t, bool open) {
  // With --no-open the program ends at once, silently.
  if (open) desktop::whileRunning(context, fontsPage);
}

Removal RemoveApp(const Context& context) {
  return RemoveAppWith(context, placesOfThisPC(context),
                       {platform::SystemRegistry(), platform::SystemProcesses(),
                        platform::SystemFolder().value_or(""), nullptr,
                        [](std::string_view key) { return desktop::words(key); },
                        [](const std::string& text) { desktop::tell(text); }});
}

void OpenURL(const std::string& address) {
  desktop::openURL(address);
}

}  // namespace desktop
