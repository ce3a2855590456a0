// The table directory's structs at the published positions: what the record writer writes is
// what the reader reads, and both match the bytes of the format itself.
#include "fonts/directory_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fonts {
namespace {

TEST(DirectoryFormat, HeaderAndRecordWriteThePublishedBytesAndReadBack) {
  const TableDirectory header{.sfntVersion = 0x00010000,
                              .numTables = 3,
                              .searchRange = 32,
                              .entrySelector = 1,
                              .rangeShift = 16};
  const TableRecord record{
      .tableTag = "cmap", .checksum = 0x01020304, .offset = 0x1C, .length = 0x10};
  std::vector<uint8_t> data(TableDirectory::kSize + TableRecord::kSize, 0xEE);
  header.write(*FixedOutAt<TableDirectory::kSize>(data, 0));
  record.write(*FixedOutAt<TableRecord::kSize>(data, TableDirectory::kSize));
  EXPECT_EQ(data, (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x20,
                                        0x00, 0x01, 0x00, 0x10,                          //
                                        'c',  'm',  'a',  'p',  0x01, 0x02, 0x03, 0x04,  //
                                        0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x10}));

  const Bytes b(data);
  const auto readHeader = TableDirectory::read(b);
  ASSERT_TRUE(readHeader);
  EXPECT_EQ(readHeader->sfntVersion, header.sfntVersion);
  EXPECT_EQ(readHeader->numTables, header.numTables);
  const auto readRecord = TableRecord::read(b, TableDirectory::kSize);
  ASSERT_TRUE(readRecord);
  EXPECT_EQ(readRecord->tableTag, "cmap");
  EXPECT_EQ(readRecord->offset, record.offset);
  EXPECT_EQ(readRecord->length, record.length);
  // One byte short of a record reads as none.
  EXPECT_FALSE(
      TableRecord::read(Bytes(std::span(data).first(data.size() - 1)), TableDirectory::kSize));
}

}  // namespace
}  // namespace fonts
