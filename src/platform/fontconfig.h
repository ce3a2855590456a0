// The font files that fontconfig knows: what the Linux desktop's programs see as installed.
// Called by the catalogue's Linux Installed; native build only.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Every font file of fontconfig's current configuration, each once, sorted by byte order so
// that scans come in a stable order; empty when fontconfig cannot be set up or knows nothing.
std::vector<std::string> FontconfigFiles();

}  // namespace platform
