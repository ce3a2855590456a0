// Windows: installation, the running dialog, removal and opening pages belong to the Windows
// integration (src/windows/); these forward to it.
#include "desktop/integration.h"
#include "desktop/windows_install.h"
#include "desktop/messages.h"
#include "desktop/windows_removal.h"
#include "desktop/task_dialog.h"

namespace app {

std::expected<bool, std::string> setUp(app& a) {
  windows::SetUpResult result = windows::setUp(a);
  if (result.error) return std::unexpected(*result.error);
  return result.started;
}

void whileRunning(app& a, const std::string& fontsPage, const service::Hello&, bool open) {
  // With --no-open the program ends at once, silently.
  if (open) windows::whileRunning(a, fontsPage);
}

void removeApp(app& a) {
  windows::removeApp(a);
}

void openURL(const std::string& address) {
  windows::openURL(address);
}

}  // namespace app
