// Linux and other freedesktop systems: the installation and removal of xdg_install.h with the
// processes of this computer; pages opened with xdg-open.
#include "desktop/integration.h"
#include "desktop/xdg_install.h"
#include "platform/process.h"

namespace desktop {

std::expected<Installed, std::string> SetUp(const Context& context) {
  return XdgSetUpWith(context, XdgPlacesOf(context.Env), platform::SystemProcesses());
}

void WhileRunning(const Context& context, const std::string& fontsPage, uint16_t port, bool open) {
  Log(context, "Morvanta Helper runs already (port " + std::to_string(port) + ").");
  if (open) OpenURL(fontsPage);
}

Removal RemoveApp(const Context& context) {
  return XdgRemoveWith(context, XdgPlacesOf(context.Env), platform::SystemProcesses());
}

void OpenURL(const std::string& address) {
  (void)platform::SystemProcesses().StartHidden(XdgOpenRequest(address));
}

}  // namespace desktop
