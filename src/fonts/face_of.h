// Describing one face from its table directory, 'name', 'OS/2' and 'head': ReadFont calls faceOf
// for the face of a plain sfnt and for every member of a collection or resource file.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "fonts/face.h"
#include "fonts/font_file.h"

namespace fonts {

// The face whose directory lies at at (offsets from base, bytes ending at end); index and kind
// go to the face unchanged. Fails with the error of the first read that fails. At most five
// reads: the directory's header and records, 'name', at most 64 bytes of 'OS/2', 2 of 'head'.
std::expected<Face, std::string> faceOf(const FontFile& file, const std::string& path, int64_t at,
                                        int64_t base, int64_t end, int64_t index,
                                        const std::string& kind);

// Four printable ASCII characters, the first not a space (an OS/2 vendor code worth showing).
bool vendorPattern(std::string_view text);
// "italic" or "oblique" anywhere in text, in any letter case.
bool italicPattern(std::string_view text);

}  // namespace fonts
