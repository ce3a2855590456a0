// Describing one face from its table directory, 'name', 'OS/2' and 'head': ReadFont calls faceOf
// for the face of a plain sfnt and for every member of a collection or resource file.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "fonts/directory.h"
#include "fonts/face.h"
#include "fonts/font_file.h"
#include "fonts/kinds.h"

namespace fonts {

// The face that lies at place; index (-1 for a whole-file face) and kind go to the face
// unchanged. Fails with the error of the first read that fails. At most five system reads, and
// in most fonts two or fewer: the directory's window (none when the file's first window holds
// it), 'name' (none when a window holds it), and 'OS/2' and 'head' when no window holds them
// (one read when they lie near each other).
std::expected<Face, std::string> faceOf(const FontFile& file, const std::string& path,
                                        const FacePlace& place, int64_t index, Kind kind);

// Four printable ASCII characters, the first not a space (an OS/2 vendor code worth showing).
bool vendorPattern(std::string_view text);
// "italic" or "oblique" anywhere in text, in any letter case.
bool italicPattern(std::string_view text);

}  // namespace fonts
