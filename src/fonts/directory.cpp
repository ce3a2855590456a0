// The header and its records come from one window in nearly every font. Checksums, searchRange and
// the order of tags are never looked at, since fonts in the wild get them wrong and still work.
#include "fonts/directory.h"

#include <optional>

#include "fonts/bytes.h"
#include "fonts/directory_format.h"

namespace fonts {

std::expected<Directory, std::string> directoryAt(const FontFile& file, const FacePlace& place) {
  const int64_t at = place.directory;
  auto head = file.view(at, TableDirectory::kSize, kDirectoryWindow);
  if (!head) return std::unexpected(head.error());
  const std::optional<TableDirectory> header = TableDirectory::read(Bytes(*head));
  if (!header) return std::unexpected(std::string(kErrPastEnd));
  if (header->numTables == 0 || header->numTables > kMaxTables) {
    return std::unexpected(std::string(kErrNoDirectory));
  }
  // at + 12 cannot overflow: the first read proved at + 12 <= the file's size.
  auto records = file.view(at + static_cast<int64_t>(TableDirectory::kSize),
                           int64_t{TableRecord::kSize} * header->numTables);
  if (!records) return std::unexpected(records.error());
  const Bytes b(*records);
  Directory dir;
  dir.version = header->sfntVersion;
  dir.tables.reserve(header->numTables);
  for (size_t i = 0; i < header->numTables; ++i) {
    std::optional<TableRecord> rec = TableRecord::read(b, TableRecord::kSize * i);
    if (!rec) return std::unexpected(std::string(kErrPastEnd));
    // base is a file position and the stored fields are 32-bit: the sums stay far inside int64.
    const int64_t offset = place.base + int64_t{rec->offset};
    if (offset + int64_t{rec->length} > place.end) dir.damaged = true;
    dir.tables.push_back(Table{std::move(rec->tableTag), offset, int64_t{rec->length}});
  }
  return dir;
}

}  // namespace fonts
