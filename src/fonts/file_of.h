// FileOf: the bytes that hold a face, for the service's file route: the whole font file, which for
// a member of a collection is the whole collection, or for a face of a resource-fork file the
// bytes of its 'sfnt' resource, which are a complete sfnt font of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fonts/face.h"

namespace fonts {

class FontFile;

// The face's bytes, read whole in one read, or none when the file cannot be opened or read, or the
// face's span is empty or no longer lies inside the file. Never a part of them.
std::optional<std::vector<uint8_t>> FileOf(const Face& face);
// The same from a file already open on the face's Path.
std::optional<std::vector<uint8_t>> FileOf(const Face& face, const FontFile& file);

}  // namespace fonts
