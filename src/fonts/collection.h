// The TrueType Collection header: where the table directories of a 'ttcf' file lie. ReadFont
// calls it for files of kind "ttc" and makes one face per position.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "fonts/font_file.h"

namespace fonts {

// The most faces read from one collection or resource file.
inline constexpr uint32_t kMaxFaces = 256;

// The directory positions, at most kMaxFaces of them, in offset-table order; fails with the
// read's error when the header or its offsets do not fit the file.
std::expected<std::vector<int64_t>, std::string> CollectionDirectories(const FontFile& file);

}  // namespace fonts
