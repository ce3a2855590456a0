// FileOf: the bytes that hold a face, for the service's file route: the whole font file, which for
// a member of a collection is the whole collection, or for a face of a resource-fork file the
// bytes of its 'sfnt' resource, which are a complete sfnt font of their own.
//
// FileRangeOf gives the same bytes as a range of an open file, so the service can stream them
// from disk; FileOf reads them whole (tests hold the two to the same bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fonts/face.h"
#include "platform/read_only_file.h"

namespace fonts {

class FontFile;

// The face's bytes, read whole in one read, or none when the file cannot be opened or read, or the
// face's span is empty or no longer lies inside the file. Never a part of them.
std::optional<std::vector<uint8_t>> FileOf(const Face& face);
// The same from a file already open on the face's Path.
std::optional<std::vector<uint8_t>> FileOf(const Face& face, const FontFile& file);

// Where a face's bytes lie: Length bytes from Offset of File, which stays open as long as a
// copy of the range lives. The file is the one the check was made on, so whatever happens to the
// path afterwards, the bytes sent come from this file.
struct FileRange {
  std::shared_ptr<const platform::ReadOnlyFile> File;
  int64_t Offset = 0;
  int64_t Length = 0;
};

// The range FileOf would read, with the same checks against the file's size when it is opened,
// or none where FileOf gives none for those reasons. No byte of the file is read.
std::optional<FileRange> FileRangeOf(const Face& face);

}  // namespace fonts
