// The environment the catalogue works in, as the program's entry makes it on Windows (app::EnvOf,
// whose header needs the build's definitions): for the Windows benchmarks of this folder.
#pragma once

#include <string>

#include "catalogue/folders.h"
#include "platform/process_env.h"

inline catalogue::Env WindowsEnv() {
  catalogue::Env env{catalogue::OS::Windows, platform::HomeFolder(), {}};
  for (const std::string& entry : platform::EnvironmentEntries()) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    env.Vars[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  return env;
}
