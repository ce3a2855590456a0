// set-up with the registry and processes of this PC.
#include "catalogue/data_folder.h"
#include "desktop/windows_install.h"

namespace windows {

SetUpResult setUp(const app::app& app) {
  return setUpWith(app, placesOf(app.env, catalogue::localAppData(app.env).value_or("")),
                   {platform::SystemRegistry(), platform::SystemProcesses()});
}

void stopRunning(const app::app& app) {
  if (auto places = placesOf(app.env, catalogue::localAppData(app.env).value_or("")))
    stopRunning(platform::SystemProcesses(), *places);
}

}  // namespace windows
