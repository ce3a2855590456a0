// The sfnt table directory's two format structs, the header and one table record, with the
// published field names and positions: the reader (directory.cpp) reads them and the record
// writer (record.cpp) writes them, so the layout is stated once. Each reads itself from a Bytes
// and writes itself to a FixedOut of its size, so a field placed past its struct's size does
// not compile on either side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fonts/bytes.h"

namespace fonts {

// The table directory header.
struct TableDirectory {
  uint32_t sfntVersion = 0;    // 0x00010000, 'true' or 'OTTO' for fonts the reader accepts
  uint16_t numTables = 0;      // number of table records that follow
  uint16_t searchRange = 0;    // written for the record; never read, fonts get it wrong
  uint16_t entrySelector = 0;  // likewise
  uint16_t rangeShift = 0;     // likewise

  static constexpr size_t kSize = 12;
  static constexpr size_t kSfntVersionAt = 0;
  static constexpr size_t kNumTablesAt = 4;
  static constexpr size_t kSearchRangeAt = 6;
  static constexpr size_t kEntrySelectorAt = 8;
  static constexpr size_t kRangeShiftAt = 10;

  // The header at the start of b: version and table count (the search fields are not read).
  static std::optional<TableDirectory> read(const Bytes& b) {
    return b.fixed<kSize>(0).transform([](const Fixed<kSize>& f) {
      return TableDirectory{.sfntVersion = f.u32<kSfntVersionAt>(),
                            .numTables = f.u16<kNumTablesAt>()};
    });
  }
  void write(const FixedOut<kSize>& out) const {
    out.u32<kSfntVersionAt>(sfntVersion);
    out.u16<kNumTablesAt>(numTables);
    out.u16<kSearchRangeAt>(searchRange);
    out.u16<kEntrySelectorAt>(entrySelector);
    out.u16<kRangeShiftAt>(rangeShift);
  }
};

// One table record; the records follow the header, kSize bytes each.
struct TableRecord {
  std::string tableTag;   // four bytes as Latin-1 text
  uint32_t checksum = 0;  // written for the record; never read, fonts get it wrong
  uint32_t offset = 0;    // from the directory's base
  uint32_t length = 0;    // unpadded

  static constexpr size_t kSize = 16;
  static constexpr size_t kTableTagAt = 0;
  static constexpr size_t kChecksumAt = 4;
  static constexpr size_t kOffsetAt = 8;
  static constexpr size_t kLengthAt = 12;

  // The record at pos of b (its checksum is not read).
  static std::optional<TableRecord> read(const Bytes& b, size_t pos) {
    return b.fixed<kSize>(pos).transform([](const Fixed<kSize>& f) {
      return TableRecord{.tableTag = Latin1Of(f.bytes<kTableTagAt, 4>()),
                         .offset = f.u32<kOffsetAt>(),
                         .length = f.u32<kLengthAt>()};
    });
  }
  // The tag is written byte for byte, so it must be four ASCII characters.
  void write(const FixedOut<kSize>& out) const {
    out.chars<kTableTagAt, 4>(tableTag);
    out.u32<kChecksumAt>(checksum);
    out.u32<kOffsetAt>(offset);
    out.u32<kLengthAt>(length);
  }
};

}  // namespace fonts
