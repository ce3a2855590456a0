// The settings of one start (the app record, made by MakeApp), the constants built into the
// program (version, origins, ports) and the environment record the catalogue works in
// (environment, EnvOf). The data folder and the paths in it are catalogue::dataDir and its
// neighbours (catalogue/data_folder.h). main.cpp makes the environment record; StartModes
// (modes.cpp) makes the app record from it once, and every mode reads that.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/log.h"
#include "catalogue/records.h"

namespace app {

inline constexpr std::string_view version = MH_VERSION;
// The site's origin and its www form, fixed when the program is built; the first is also the
// default of --origin.
inline constexpr std::array<std::string_view, 2> DefaultOrigins = {MH_DEFAULT_ORIGIN_0,
                                                                   MH_DEFAULT_ORIGIN_1};
inline constexpr std::array<uint16_t, 3> defaultPorts = {36687, 36688, 36689};

struct app {
  std::string site;                  // --origin without its trailing "/"s
  std::vector<std::string> origins;  // whose pages may read the service, in order
  std::vector<uint16_t> ports;       // to answer on and to probe
  catalogue::Env env;
  std::optional<std::string> data;  // the data folder; none without an absolute base
  std::shared_ptr<Logger> log;      // set by the mode; none until then
  bool quiet = false;               // --quiet
};

// The record for options and env, its fields made in this order: site, env, quiet, origins
// (DefaultOrigins, then site unless it is the first of them, then each --allow-origin), ports
// (defaultPorts, or --port when not 0), data (catalogue::dataDir). log stays empty.
app MakeApp(const CommandLine& options, catalogue::Env env);

// The environment record: OS from the name the program was built for, Home from the platform,
// Vars from the process environment.
catalogue::Env environment();

// The environment record made from its parts: buildOS is the name the program was built for
// ("windows", "darwin", "linux", ...); entries are "NAME=value", split at the first "=", those
// without one or starting with one skipped, a later name replacing an earlier one.
catalogue::Env EnvOf(std::string_view buildOS, std::string home,
                     const std::vector<std::string>& entries);

}  // namespace app
