// The fixture builder is what every reader test stands on, so its layout is checked here on its
// own: each directory entry must point at exactly the bytes of its table.
#include "fixtures/sfnt_builder.h"

#include <gtest/gtest.h>

#include "fonts/bytes.h"

namespace fixtures {
namespace {

// Checks the directory at at: every entry's stored offset (from base) and length give the
// table's bytes.
void expectDirectory(const Bytes& file, size_t at, size_t base, const Face& face) {
  fonts::Bytes b(file);
  ASSERT_EQ(b.u32(at), face.version);
  ASSERT_EQ(b.u16(at + 4), face.tables.size());
  for (size_t i = 0; i < face.tables.size(); ++i) {
    size_t rec = at + 12 + 16 * i;
    EXPECT_EQ(b.latin1(rec, 4), face.tables[i].tag);
    uint32_t offset = b.u32(rec + 8).value();
    uint32_t length = b.u32(rec + 12).value();
    ASSERT_EQ(length, face.tables[i].bytes.size());
    auto table = b.sub(base + offset, length);
    ASSERT_TRUE(table.has_value()) << face.tables[i].tag;
    EXPECT_TRUE(std::ranges::equal(table->span(), face.tables[i].bytes)) << face.tables[i].tag;
  }
}

TEST(SfntBuilderTest, SfntAndCollectionEntriesPointAtTheirTables) {
  Face a = NamedFace("Alpha", "Bold", Os2{.usWeightClass = 700, .length = 78});
  Face b = NamedFace("Beta");
  b.version = 0x4F54544F;
  expectDirectory(Sfnt(a), 0, 0, a);

  Bytes ttc = Collection({a, b});
  fonts::Bytes t(ttc);
  EXPECT_EQ(t.latin1(0, 4), "ttcf");
  ASSERT_EQ(t.u32(8), 2u);
  expectDirectory(ttc, t.u32(12).value(), 0, a);
  expectDirectory(ttc, t.u32(16).value(), 0, b);
}

TEST(SfntBuilderTest, TablesCarryTheChosenFields) {
  const Bytes os2Bytes = Os2Table({.usWeightClass = 250,
                                   .fsType = 8,
                                   .achVendID = {'A', 'B', 0, 0},
                                   .fsSelection = 0x21,
                                   .length = 64});
  fonts::Bytes os2(os2Bytes);
  EXPECT_EQ(os2.size(), 64u);
  EXPECT_EQ(os2.u16(4), 250);
  EXPECT_EQ(os2.u16(8), 8);
  EXPECT_EQ(os2.latin1(58, 4), std::string("AB\0\0", 4));
  EXPECT_EQ(os2.u16(62), 0x21);
  const Bytes headBytes = HeadTable({.macStyle = 2, .length = 46});
  fonts::Bytes head(headBytes);
  EXPECT_EQ(head.size(), 46u);
  EXPECT_EQ(head.u16(44), 2);
  const Bytes nameBytes = NameTable({WinName(4, "A\xC3\xA9")}, {.statedCount = 9});
  fonts::Bytes name(nameBytes);
  EXPECT_EQ(name.u16(2), 9);
  EXPECT_EQ(name.u16(4), 18);           // storage after one record
  EXPECT_EQ(name.u16(6 + 8), 4);        // length: two UTF-16 units
  EXPECT_EQ(name.u16(18 + 2), 0x00E9);  // é
}

}  // namespace
}  // namespace fixtures
