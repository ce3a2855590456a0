// Two reads: the 12-byte header, then exactly its records. Checksums, searchRange and the order
// of tags are never looked at, since fonts in the wild get them wrong and still work.
#include "fonts/directory.h"

#include "fonts/bytes.h"

namespace fonts {

namespace {

// The table directory header.
struct TableDirectory {
  uint32_t sfntVersion;  // 0x00010000, 'true' or 'OTTO' for fonts the reader accepts
  uint16_t numTables;    // number of table records that follow
  // searchRange, entrySelector, rangeShift: not read

  static constexpr size_t kSize = 12;
  static TableDirectory at(const Bytes& b) { return {*b.u32(0), *b.u16(4)}; }
};

// One table record.
struct TableRecord {
  std::string tableTag;  // four bytes as Latin-1 text
  // checksum at 4: not read
  uint32_t offset;  // from the directory's base
  uint32_t length;  // unpadded

  static constexpr size_t kSize = 16;
  static TableRecord at(const Bytes& b, size_t pos) {
    return {*b.latin1(pos, 4), *b.u32(pos + 8), *b.u32(pos + 12)};
  }
};

}  // namespace

std::expected<Directory, std::string> directoryAt(const FontFile& file, int64_t at, int64_t base,
                                                  int64_t end) {
  auto head = file.read(at, TableDirectory::kSize);
  if (!head) return std::unexpected(head.error());
  const TableDirectory header = TableDirectory::at(Bytes(*head));
  if (header.numTables == 0 || header.numTables > kMaxTables) {
    return std::unexpected(std::string(ErrNoDirectory));
  }
  // at + 12 cannot overflow: the first read proved at + 12 <= the file's size.
  auto records = file.read(at + static_cast<int64_t>(TableDirectory::kSize),
                           int64_t{TableRecord::kSize} * header.numTables);
  if (!records) return std::unexpected(records.error());
  const Bytes b(*records);
  Directory dir;
  dir.version = header.sfntVersion;
  dir.tables.reserve(header.numTables);
  for (size_t i = 0; i < header.numTables; ++i) {
    TableRecord rec = TableRecord::at(b, TableRecord::kSize * i);
    // base is a file position and the stored fields are 32-bit: the sums stay far inside int64.
    const int64_t offset = base + int64_t{rec.offset};
    if (offset + int64_t{rec.length} > end) dir.damaged = true;
    dir.tables.push_back(Table{std::move(rec.tableTag), offset, int64_t{rec.length}});
  }
  return dir;
}

}  // namespace fonts
