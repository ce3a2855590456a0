// Windows: installation, the running dialog, removal and opening pages belong to the Windows
// integration (src/windows/). Until it is wired in here, set-up reports that it is not built, so
// a start by hand serves from its own process, which is what happens when set-up fails.
#include "app/integration.h"

namespace app {

std::expected<bool, std::string> setUp(app&) {
  return std::unexpected("not built yet");
}

void whileRunning(app& a, const std::string&, const service::Hello&, bool open) {
  // Without --no-open the dialog would show; with it the program ends silently.
  if (open && a.log) a.log->Log("The running dialog is not built yet.");
}

void removeApp(app& a) {
  if (a.log) a.log->Log("Removal is not built yet.");
}

void openURL(const std::string&) {
  // Opening pages arrives with the Windows integration.
}

}  // namespace app
