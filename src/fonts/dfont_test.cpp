/*
 * Builds resource files in memory, writes them out through resourcesOf and checks what dfontFaces
 * finds in them. Expected positions are worked out from the fixture's layout, where resource data
 * start at 256 and the map follows them. Broken files come from a misstated header field, one
 * changed byte or a cut, so that each case reaches one check.
 */
#include "fonts/dfont.h"

#include <gtest/gtest.h>

#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

using fixtures::Bytes;

// A failed openFont comes back as the same error type, so a caller cannot tell it from a failure
// of dfontFaces.
std::expected<std::vector<Resource>, std::string> resourcesOf(const Bytes& bytes,
                                                              size_t limit = 256) {
  fixtures::TempFile tmp(bytes, "f.dfont");
  auto file = openFont(tmp.path());
  if (!file) return std::unexpected(file.error());
  return dfontFaces(*file, limit);
}

TEST(DfontTest, FindsSfntResourcesInMapOrderAmongOtherTypes) {
  const Bytes a = fixtures::Text("first sfnt data");
  const Bytes b = fixtures::Text("second");
  const Bytes file =
      fixtures::ResourceFile({{"FOND", Bytes(7)}, {"sfnt", a}, {"NFNT", Bytes(3)}, {"sfnt", b}});
  auto got = resourcesOf(file);
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  // Data start at 256; each resource is its 4-byte length, then its bytes.
  EXPECT_EQ((*got)[0].base, 256 + 4 + 7 + 4);
  EXPECT_EQ((*got)[0].length, int64_t(a.size()));
  // From 271, skip 15 bytes of font, the NFNT resource (4 + 3) and this resource's own length
  // word: 297.
  EXPECT_EQ((*got)[1].base, (*got)[0].base + int64_t(a.size()) + 4 + 3 + 4);
  EXPECT_EQ((*got)[1].length, int64_t(b.size()));
  EXPECT_TRUE(std::equal(a.begin(), a.end(), file.begin() + (*got)[0].base));
}

TEST(DfontTest, NoSfntTypeGivesNoResources) {
  auto got = resourcesOf(fixtures::ResourceFile({{"FOND", Bytes(7)}, {"NFNT", Bytes(9)}}));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
}

TEST(DfontTest, BrokenMapsFail) {
  const std::vector<fixtures::Resource> one = {{"sfnt", Bytes(20)}};
  const Bytes good = fixtures::ResourceFile(one);
  const uint32_t mapAt = 256 + 4 + 20;

  // The map's type list offset (map + 24) pointed past the map, or its sfnt entry's reference
  // list pointed past the map.
  Bytes badTypeList = good;
  // The high byte of a uint16, so the offset becomes at least 0x7F00, far past this small map.
  badTypeList[mapAt + 24] = 0x7F;
  Bytes badRefList = good;
  badRefList[mapAt + 28 + 2 + 6] = 0x7F;
  // A reference whose data lies outside the file.
  Bytes badData = good;
  // After the type count and the single 8-byte type entry, byte 5 of the first reference starts
  // its 24-bit data offset, which becomes at least 0x7F0000.
  badData[mapAt + 28 + 2 + 8 + 5] = 0x7F;

  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  // A map 27 bytes before the end is one short of the 28 required, and length 29 is one short of
  // 30. Fifteen bytes fail in the header read itself, hence the past-end error.
  const Case cases[] = {
      {"map length 29", fixtures::ResourceFile(one, {.statedMapLength = 29}), kErrNotResource},
      {"map outside the file", fixtures::ResourceFile(one, {.statedMapOffset = 0x10000000}),
       kErrNotResource},
      {"map 27 bytes before the end",
       fixtures::ResourceFile(one, {.statedMapOffset = uint32_t(good.size() - 27)}),
       kErrNotResource},
      {"type list outside the map", badTypeList, kErrPastEnd},
      {"reference list outside the map", badRefList, kErrPastEnd},
      {"resource data outside the file", badData, kErrPastEnd},
      {"header cut short", Bytes(good.begin(), good.begin() + 15), kErrPastEnd},
  };
  for (const Case& c : cases) {
    auto got = resourcesOf(c.bytes);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error(), c.error) << c.what;
  }
}

TEST(DfontTest, StopsAtTheLimit) {
  std::vector<fixtures::Resource> many(300, fixtures::Resource{"sfnt", Bytes(4)});
  auto got = resourcesOf(fixtures::ResourceFile(many), 256);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 256u);
  // Each resource takes 4 + 4 bytes, so the last one kept, index 255, begins at 256 + 2040 + 4 =
  // 2300.
  EXPECT_EQ(got->back().base, 256 + 255 * 8 + 4);
}

}  // namespace
}  // namespace fonts
