// removeApp with the registry, processes, message box and words of this PC.
#include "platform/process.h"
#include "windows/messages.h"
#include "windows/removal.h"

namespace windows {

void removeApp(const app::app& app) {
  removeAppWith(app, placesOf(app.env, app::localAppData(app.env)),
                {platform::SystemRegistry(), platform::SystemProcesses(),
                 platform::SystemFolder().value_or(""), nullptr,
                 [](std::string_view key) { return words(key); },
                 [](const std::string& text) { tell(text); }});
}

}  // namespace windows
