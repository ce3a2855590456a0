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

// How much is read at a table directory that no earlier read holds: enough for the header and
// 255 records, and in most fonts for the 'head' and 'OS/2' tables that follow them.
inline constexpr int64_t kDirectoryWindow = 4096;

struct Directory {
  uint32_t version = 0;
  std::vector<Table> tables;  // record order, duplicates kept
  bool damaged = false;       // some table ends beyond end
};

// Where one face's bytes lie in its file. Only a resource file's faces have a base other than 0,
// and only collections put more than one directory in a file.
struct FacePlace {
  int64_t directory = 0;  // position of the face's table directory
  int64_t base = 0;       // what the directory's stored table offsets count from
  int64_t end = 0;        // where the face's bytes end
};

// The directory at place.directory, its table offsets made absolute with place.base and
// judged against place.end. Fails with the read's error, or kErrNoDirectory for 0 or more than
// kMaxTables tables. One read of kDirectoryWindow bytes at most (none when a window already
// read holds the directory), and one more only for a directory larger than that.
std::expected<Directory, std::string> directoryAt(const FontFile& file, const FacePlace& place);

}  // namespace fonts
