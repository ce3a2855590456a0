// Reading one sfnt table directory: the entries that every later step looks tables up in.
// faceOf calls directoryAt for every face, whatever the container.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "fonts/face.h"
#include "fonts/font_file.h"

namespace fonts {

// The most table records a directory may have; the format allows 65535, real fonts have a few
// dozen, and the bound keeps the records read at 16 KiB.
inline constexpr uint32_t kMaxTables = 1024;

struct Directory {
  uint32_t version = 0;
  std::vector<Table> tables;  // record order, duplicates kept
  bool damaged = false;       // some table ends beyond end
};

// The directory at at; base is added to every stored table offset and end is where the face's
// bytes end. Fails with the read's error, or ErrNoDirectory for 0 or more than kMaxTables tables.
std::expected<Directory, std::string> directoryAt(const FontFile& file, int64_t at, int64_t base,
                                                  int64_t end);

}  // namespace fonts
