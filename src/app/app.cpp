/*
 * Turns the parsed options and the process environment into the settings one start runs on. The
 * platform is asked only in environment, which passes what it gets to EnvOf; EnvOf works from its
 * arguments alone, so a test can pose as another system. MakeApp takes the finished record and
 * derives the rest from it.
 */
#include "app/app.h"

#include <utility>

#include "catalogue/data_folder.h"
#include "platform/process_env.h"

namespace app {
app MakeApp(const CommandLine& options, catalogue::Env env) {
  app made;
  made.site = WithoutTrailingSlashes(options.origin);
  // env is moved from here on, so the data folder below has to be worked out from made.env.
  made.env = std::move(env);
  made.quiet = options.quiet;
  made.origins.assign(DefaultOrigins.begin(), DefaultOrigins.end());
  if (made.site != DefaultOrigins[0]) made.origins.push_back(made.site);
  for (const auto& origin : options.allowOrigin.values()) made.origins.push_back(origin);
  // The cast loses nothing for parsed options, since setPort refuses numbers outside 0 to 65535.
  if (options.port != 0) {
    made.ports = {static_cast<uint16_t>(options.port)};
  } else {
    made.ports.assign(defaultPorts.begin(), defaultPorts.end());
  }
  made.data = catalogue::dataDir(made.env);
  return made;
}

catalogue::Env EnvOf(std::string_view buildOS, std::string home,
                     const std::vector<std::string>& entries) {
  catalogue::Env env;
  // Only two build names differ from the catalogue's; everything else is treated as Linux.
  if (buildOS == "darwin") {
    env.OS = catalogue::OS::Macos;
  } else if (buildOS == "windows") {
    env.OS = catalogue::OS::Windows;
  } else {
    env.OS = catalogue::OS::Linux;
  }
  env.Home = std::move(home);
  for (const auto& entry : entries) {
    size_t equals = entry.find('=');
    // Windows keeps hidden entries such as "=C:=C:\x" (each drive's current folder): no name.
    if (equals == std::string::npos || equals == 0) continue;
    env.Vars[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  return env;
}

catalogue::Env environment() {
  return EnvOf(platform::BuiltFor(), platform::HomeFolder(), platform::EnvironmentEntries());
}

}  // namespace app
