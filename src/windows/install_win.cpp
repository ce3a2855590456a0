// set-up with the registry and processes of this PC.
#include "windows/install.h"

namespace windows {

SetUpResult setUp(const app::app& app) {
  return setUpWith(app, placesOf(app.env, app::localAppData(app.env)),
                   {platform::SystemRegistry(), platform::SystemProcesses()});
}

void stopRunning(const app::app& app) {
  if (auto places = placesOf(app.env, app::localAppData(app.env)))
    stopRunning(platform::SystemProcesses(), *places);
}

}  // namespace windows
