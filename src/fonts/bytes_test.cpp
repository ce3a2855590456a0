// The bounds of the one byte reader: a struct's bytes are there or the read gives none, at the
// very end of the data and for positions that would overflow a sum.
#include "fonts/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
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

TEST(BytesTest, FixedOutFitsOnlyWhenEveryByteIsThere) {
  std::vector<uint8_t> data(8, 0);
  const size_t huge = std::numeric_limits<size_t>::max();
  struct Case {
    size_t at;
    bool fits;
  } cases[] = {{0, true}, {4, true}, {5, false}, {8, false}, {huge, false}, {huge - 2, false}};
  for (const Case& c : cases) EXPECT_EQ(FixedOutAt<4>(data, c.at).has_value(), c.fits) << c.at;
  EXPECT_FALSE(FixedOutAt<1>(std::span<uint8_t>(), 0));
  EXPECT_TRUE(FixedOutAt<0>(std::span<uint8_t>(), 0));
}

// What FixedOut writes, Fixed reads back at the same positions, and no byte outside a field
// changes.
TEST(BytesTest, FixedOutWritesBigEndianFieldsInPlace) {
  std::vector<uint8_t> data(12, 0xEE);
  auto out = FixedOutAt<10>(data, 1);
  ASSERT_TRUE(out);
  out->u16<0>(0x1234);
  out->u32<2>(0x89ABCDEFu);
  out->chars<6, 4>("OT");  // shorter than its field: the rest is zero
  EXPECT_EQ(data,
            (std::vector<uint8_t>{0xEE, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 'O', 'T', 0, 0, 0xEE}));
  auto in = Bytes(data).fixed<10>(1);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->u16<0>(), 0x1234);
  EXPECT_EQ(in->u32<2>(), 0x89ABCDEFu);
  out->chars<6, 4>("glyf+");  // longer: only its first four characters
  EXPECT_EQ(Latin1Of(Bytes(data).fixed<10>(1)->bytes<6, 4>()), "glyf");
  EXPECT_EQ(data.back(), 0xEE);
}

}  // namespace
}  // namespace fonts
