// The bounds of the one byte reader: a struct's bytes are there or the read gives none, at the
// very end of the data and for positions that would overflow a sum.
#include "fonts/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace fonts {
namespace {

TEST(BytesTest, FixedFitsOnlyWhenEveryByteIsThere) {
  const std::vector<uint8_t> data = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  const Bytes b(data);
  const size_t huge = std::numeric_limits<size_t>::max();
  struct Case {
    size_t at;
    bool fits;
  } cases[] = {{0, true}, {4, true}, {5, false}, {8, false}, {huge, false}, {huge - 2, false}};
  for (const Case& c : cases) {
    auto got = b.fixed<4>(c.at);
    EXPECT_EQ(got.has_value(), c.fits) << c.at;
    EXPECT_EQ(b.u32(c.at).has_value(), c.fits) << c.at;
    if (got) {
      EXPECT_EQ(got->u32<0>(), b.u32(c.at)) << c.at;
    }
  }
}

TEST(BytesTest, FieldsAreBigEndianAtTheirPositions) {
  const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78, 0x9A, 'O', 'T', 'T', 'O', 0xE9};
  auto f = Bytes(data).fixed<10>(0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->u8<4>(), 0x9A);
  EXPECT_EQ(f->u16<1>(), 0x3456);
  EXPECT_EQ(f->u24<0>(), 0x123456u);
  EXPECT_EQ(f->u32<1>(), 0x3456789Au);
  EXPECT_EQ(Latin1Of(f->bytes<5, 4>()), "OTTO");
  // A byte above 0x7F is one character, two bytes of UTF-8.
  EXPECT_EQ(Latin1Of(f->bytes<9, 1>()), "\xC3\xA9");
  EXPECT_FALSE(Bytes().fixed<1>(0));
  EXPECT_TRUE(Bytes().fixed<0>(0));
}

}  // namespace
}  // namespace fonts
