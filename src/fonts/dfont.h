// Mac resource-fork files (".dfont"): the 'sfnt' resources whose data are whole sfnt fonts.
// ReadFont calls dfontFaces for files of kind "dfont" and makes one face per resource.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "fonts/font_file.h"

namespace fonts {

struct Resource {
  int64_t base = 0;    // where the resource's data begins (just after its 4-byte length)
  int64_t length = 0;  // the length stored in front of the data
};

// The file's 'sfnt' resources in resource-map order, at most limit of them; fails with
// kErrNotResource when the header cannot describe a map, kErrPastEnd when the map's lists run out
// of the map, or a read's error.
std::expected<std::vector<Resource>, std::string> dfontFaces(const FontFile& file,
                                                             size_t limit = 256);

}  // namespace fonts
