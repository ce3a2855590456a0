#include "fonts/file_of.h"

#include <new>
#include <utility>

#include "fonts/font_file.h"

namespace fonts {

std::optional<std::vector<uint8_t>> FileOf(const Face& face) {
  auto file = openFont(face.Path);
  if (!file) return std::nullopt;
  return FileOf(face, *file);
}

std::optional<std::vector<uint8_t>> FileOf(const Face& face, const FontFile& file) {
  // The file's present size, not the one of the scan: it may have been replaced since.
  int64_t from = 0;
  int64_t to = file.size();
  if (face.Kind == Kind::Dfont) {
    from = face.Base;
    to = face.End;
  }
  if (from < 0 || from >= to || to > file.size()) return std::nullopt;
  // A file too big to hold is an answer of none, not an exception in a request task.
  try {
    auto bytes = file.read(from, to - from);
    if (!bytes) return std::nullopt;
    return *std::move(bytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace fonts
