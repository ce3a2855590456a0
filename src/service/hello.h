// The hello answer (GET /v1/hello): what a helper says about itself. The handler writes it; the
// prober (probe.cpp) reads it back from another process to learn whether a helper already
// answers on a port, and of which kind and version.
#pragma once

#include <optional>
#include <string>

namespace service {

inline constexpr const char* appName = "morvanta-helper";

struct Hello {
  std::string App;                // "app": always "morvanta-helper"
  std::string Version;            // "version"
  std::optional<std::string> OS;  // "os": null while no scan has finished
  bool Background = false;        // "background"
  std::string Kind;               // "kind": left out of the JSON when empty
  int Port = 0;                   // never in JSON: the port the prober asked
};

}  // namespace service
