// removeApp with the registry, processes, message box and words of this PC.
#include "catalogue/data_folder.h"
#include "platform/process.h"
#include "desktop/messages.h"
#include "desktop/windows_removal.h"

namespace windows {

void removeApp(const app::app& app) {
  removeAppWith(app, placesOf(app.env, catalogue::localAppData(app.env).value_or("")),
                {platform::SystemRegistry(), platform::SystemProcesses(),
                 platform::SystemFolder().value_or(""), nullptr,
                 [](std::string_view key) { return words(key); },
                 [](const std::string& text) { tell(text); }});
}

}  // namespace windows
