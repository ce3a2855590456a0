/*
 * Writes fonts with chosen tables to temporary files and checks how directoryAt reads their
 * directories. Two outcomes are kept apart: a bad table count or a directory that does not fit the
 * file is an error, while a table running past the end only sets damaged and its entry is still
 * returned. The brace lists passed to directoryAt are a FacePlace: directory position, base, end.
 * The read counts also pin down how many file reads a directory costs.
 */
#include "fonts/directory.h"

#include <gtest/gtest.h>

#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

using fixtures::Bytes;

// The tag has three digits, so entry 1000 is "t000" again; directoryAt keeps duplicates, so the
// table counts still match.
fixtures::Face faceWithTables(size_t n) {
  fixtures::Face face;
  for (size_t i = 0; i < n; ++i) {
    // "t000", "t001", ...: distinct tags for every table.
    std::string tag = {'t', char('0' + i / 100 % 10), char('0' + i / 10 % 10), char('0' + i % 10)};
    face.tables.push_back({tag, Bytes{1, 2, 3, 4}, {}, {}});
  }
  return face;
}

TEST(DirectoryTest, TableCountMustLieIn1To1024) {
  struct Case {
    size_t tables;
    std::optional<uint16_t> stated;
    bool ok;
    int64_t reads;  // a directory beyond the first window costs a second read
  };
  // The header and 1024 records take 12 + 16 * 1024 = 16396 bytes, more than the 4096-byte window,
  // hence the second read. Counts of 0 and 1025 are refused from the header, before the records
  // are asked for, so they cost one read.
  const Case cases[] = {
      {1, {}, true, 1}, {1024, {}, true, 2}, {1, 0, false, 1}, {1025, {}, false, 1}};
  for (const Case& c : cases) {
    fixtures::Face face = faceWithTables(c.tables);
    face.statedNumTables = c.stated;
    fixtures::TempFile tmp(fixtures::Sfnt(face));
    auto file = openFont(tmp.path());
    ASSERT_TRUE(file);
    auto dir = directoryAt(*file, {0, 0, file->size()});
    if (c.ok) {
      ASSERT_TRUE(dir) << c.tables << ": " << dir.error();
      EXPECT_EQ(dir->tables.size(), c.tables);
      EXPECT_FALSE(dir->damaged);
    } else {
      ASSERT_FALSE(dir) << c.tables;
      EXPECT_EQ(dir.error(), kErrNoDirectory) << c.tables;
    }
    EXPECT_EQ(file->reads(), c.reads) << c.tables;
  }
}

TEST(DirectoryTest, KeepsEveryEntryInOrderAndFlagsTablesPastTheEnd) {
  fixtures::Face face;
  face.version = 0x12345678;  // stored as read, whatever it is
  face.tables = {{"name", Bytes(10), {}, {}},
                 {"OS/2", Bytes(8), {}, {}},
                 {"name", Bytes(4), {}, {}},
                 {std::string("\xE9\x00\x7F ", 4), Bytes(4), {}, {}}};
  const Bytes bytes = fixtures::Sfnt(face);
  fixtures::TempFile tmp(bytes);
  auto file = openFont(tmp.path());
  ASSERT_TRUE(file);
  auto dir = directoryAt(*file, {0, 0, file->size()});
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->version, 0x12345678u);
  ASSERT_EQ(dir->tables.size(), 4u);
  EXPECT_EQ(dir->tables[0].Tag, "name");
  EXPECT_EQ(dir->tables[0].Offset, 12 + 16 * 4);
  EXPECT_EQ(dir->tables[0].Length, 10);
  EXPECT_EQ(dir->tables[1].Tag, "OS/2");
  EXPECT_EQ(dir->tables[2].Tag, "name");
  // Byte 0xE9 becomes two UTF-8 bytes, so four tag bytes give five here. The explicit lengths keep
  // the zero byte from ending either string early.
  EXPECT_EQ(dir->tables[3].Tag, std::string("\xC3\xA9\x00\x7F ", 5));  // Latin-1 as UTF-8
  EXPECT_FALSE(dir->damaged);

  // The last table ends 4 bytes before the file's end; an end there is exact, one less damages.
  const int64_t lastEnd = dir->tables[3].Offset + dir->tables[3].Length;
  EXPECT_FALSE(directoryAt(*file, {0, 0, lastEnd})->damaged);
  EXPECT_TRUE(directoryAt(*file, {0, 0, lastEnd - 1})->damaged);
  // A base moves every offset; the entries are still returned, only flagged.
  auto shifted = directoryAt(*file, {0, 100, file->size()});
  ASSERT_TRUE(shifted);
  // The first table follows the four records at 76, and the base moves it to 176.
  EXPECT_EQ(shifted->tables[0].Offset, 100 + 12 + 16 * 4);
  EXPECT_TRUE(shifted->damaged);
}

TEST(DirectoryTest, LyingOffsetsAndLengthsDamageButDoNotFail) {
  fixtures::Face face;
  // The last two values override the stored offset and length. The sums must be 64-bit: 'head'
  // lies at 44, and 44 + 0xFFFFFFFF in 32 bits would wrap to 43 and seem to fit.
  face.tables = {{"head", Bytes(54), {}, 0xFFFFFFFF}, {"name", Bytes(8), 0xFFFFFFF0, {}}};
  fixtures::TempFile tmp(fixtures::Sfnt(face));
  auto file = openFont(tmp.path());
  auto dir = directoryAt(*file, {0, 0, file->size()});
  ASSERT_TRUE(dir);
  EXPECT_TRUE(dir->damaged);
  EXPECT_EQ(dir->tables[0].Length, 0xFFFFFFFFll);
  EXPECT_EQ(dir->tables[1].Offset, 0xFFFFFFF0ll);
}

TEST(DirectoryTest, ShortFilesFailWithPastTheEnd) {
  fixtures::Face face = faceWithTables(3);
  const Bytes whole = fixtures::Sfnt(face);
  // Lengths 0 and 11 fail on the header. Lengths 12 and 59 get past it and fail on the records,
  // which need 48 bytes more.
  for (size_t keep : {size_t{0}, size_t{11}, size_t{12}, size_t{12 + 16 * 3 - 1}}) {
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    fixtures::TempFile tmp(cut);
    auto file = openFont(tmp.path());
    ASSERT_TRUE(file);
    auto dir = directoryAt(*file, {0, 0, file->size()});
    ASSERT_FALSE(dir) << keep;
    EXPECT_EQ(dir.error(), kErrPastEnd) << keep;
  }
  // A directory position beyond the file, or negative, is the same error.
  fixtures::TempFile tmp(whole);
  auto file = openFont(tmp.path());
  // directoryAt does not check the position itself; the error comes from its first view of the
  // file.
  EXPECT_EQ(directoryAt(*file, {file->size(), 0, file->size()}).error(), kErrPastEnd);
  EXPECT_EQ(directoryAt(*file, {-4, 0, file->size()}).error(), kErrPastEnd);
}

}  // namespace
}  // namespace fonts
