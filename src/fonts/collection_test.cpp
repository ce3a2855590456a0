/*
 * Writes small collection files, opens them with openFont and compares the positions
 * CollectionDirectories returns, using bare headers for the cap and the length limits and two
 * built faces for real directories.
 */
#include "fonts/collection.h"

#include <gtest/gtest.h>

#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

using fixtures::Bytes;

// A 'ttcf' header stating numFonts, followed by offsets 1000, 1001, ... up to the file's length.
Bytes header(uint32_t numFonts, size_t length) {
  Bytes out = fixtures::Text("ttcf");
  fixtures::PutU32(out, 0x00010000);
  fixtures::PutU32(out, numFonts);
  // Whole offsets are added until length is reached or passed, and the resize below cuts the
  // surplus: for 1035 bytes the 256th offset loses its last byte.
  for (uint32_t i = 0; out.size() < length; ++i) fixtures::PutU32(out, 1000 + i);
  out.resize(length);
  return out;
}

TEST(CollectionTest, ReadsAtMost256OffsetsAndFailsWhenTheyDoNotFit) {
  struct Case {
    uint32_t numFonts;
    size_t length;
    std::optional<size_t> positions;  // none: fails past the end
  };
  // The cap applies before the length matters: a stated 300 needs 12 + 256 * 4 = 1036 bytes, so
  // 1036 pass and 1035 fail.
  const Case cases[] = {
      {0, 12, 0},
      {2, 20, 2},
      {3, 20, std::nullopt},
      {300, 12 + 1024, 256},
      {300, 12 + 1023, std::nullopt},
      {0xFFFFFFFF, 12 + 1024, 256},
      {5000, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    fixtures::TempFile tmp(header(c.numFonts, c.length), "c.ttc");
    auto file = openFont(tmp.path());
    ASSERT_TRUE(file);
    auto dirs = CollectionDirectories(*file);
    if (!c.positions) {
      ASSERT_FALSE(dirs) << c.numFonts;
      EXPECT_EQ(dirs.error(), kErrPastEnd);
      continue;
    }
    ASSERT_TRUE(dirs) << c.numFonts << ": " << dirs.error();
    ASSERT_EQ(dirs->size(), *c.positions) << c.numFonts;
    // Offsets 1000 and 1001 lie outside the 20-byte file and are still returned, so a position is
    // not judged at this stage.
    for (size_t i = 0; i < dirs->size(); ++i) EXPECT_EQ((*dirs)[i], int64_t(1000 + i));
  }
}

TEST(CollectionTest, PositionsOfBuiltCollection) {
  Bytes ttc = fixtures::Collection({fixtures::NamedFace("A"), fixtures::NamedFace("B")});
  fixtures::TempFile tmp(ttc, "c.ttc");
  auto file = openFont(tmp.path());
  auto dirs = CollectionDirectories(*file);
  ASSERT_TRUE(dirs);
  ASSERT_EQ(dirs->size(), 2u);
  EXPECT_EQ((*dirs)[0], 12 + 8);
  EXPECT_GT((*dirs)[1], (*dirs)[0]);
}

}  // namespace
}  // namespace fonts
