// The hello answer (GET /v1/hello): what a helper says about itself. The handler writes it; the
// prober (probe.cpp) reads it back from another process to learn whether a helper already
// answers on a port, and of which kind and version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

inline constexpr const char* kAppName = "morvanta-helper";
// The hello kind of the installed program's serving loop; other kinds (a helper started in a
// terminal) answer the pages too but are not the program that set-up replaces.
inline constexpr std::string_view kAppKind = "app";

struct Hello {
  std::string App;                // "app": always "morvanta-helper"
  std::string Version;            // "version"
  std::optional<std::string> OS;  // "os": null while no scan has finished
  bool Background = false;        // "background"
  std::string Kind;               // "kind": left out of the JSON when empty
  int Port = 0;                   // never in JSON: the port the prober asked
};

}  // namespace service
