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

namespace {

// The face's span in a file of size bytes, or none when it is empty or lies past the end.
std::optional<std::pair<int64_t, int64_t>> spanOf(const Face& face, int64_t size) {
  // The file's present size, not the one of the scan: it may have been replaced since.
  int64_t from = 0;
  int64_t to = size;
  if (face.Kind == Kind::Dfont) {
    from = face.Base;
    to = face.End;
  }
  if (from < 0 || from >= to || to > size) return std::nullopt;
  return std::pair{from, to};
}

}  // namespace

std::optional<FileRange> FileRangeOf(const Face& face) {
  auto file = platform::ReadOnlyFile::Open(face.Path);
  if (!file) return std::nullopt;
  auto span = spanOf(face, (*file)->size());
  if (!span) return std::nullopt;
  return FileRange{std::shared_ptr<const platform::ReadOnlyFile>(std::move(*file)), span->first,
                   span->second - span->first};
}

std::optional<std::vector<uint8_t>> FileOf(const Face& face, const FontFile& file) {
  auto span = spanOf(face, file.size());
  if (!span) return std::nullopt;
  const auto [from, to] = *span;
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
