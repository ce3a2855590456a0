#include "fonts/font_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(FontFileTest, ReadIsBoundedByTheSizeWithoutOverflow) {
  fixtures::TempFile file(fixtures::Text("0123456789"));
  auto f = openFont(file.path());
  ASSERT_TRUE(f.has_value()) << f.error();
  EXPECT_EQ(f->size(), 10);

  struct Case {
    int64_t offset, count;
    std::optional<std::string> bytes;  // none: ErrPastEnd
  };
  const Case cases[] = {
      {0, 10, "0123456789"},
      {9, 1, "9"},
      {10, 0, ""},  // an empty read at the very end is fine
      {4, 0, ""},
      {10, 1, std::nullopt},
      {9, 2, std::nullopt},
      {11, 0, std::nullopt},
      {-1, 1, std::nullopt},
      {0, -1, std::nullopt},
      {kMax, 1, std::nullopt},  // offset + count would overflow
      {1, kMax, std::nullopt},
      {kMax, kMax, std::nullopt},
      {kMin, 5, std::nullopt},
      {5, kMin, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = f->read(c.offset, c.count);
    if (c.bytes) {
      ASSERT_TRUE(got.has_value()) << c.offset << "+" << c.count << ": " << got.error();
      EXPECT_EQ(*got, fixtures::Text(*c.bytes)) << c.offset << "+" << c.count;
    } else {
      ASSERT_FALSE(got.has_value()) << c.offset << "+" << c.count;
      EXPECT_EQ(got.error(), ErrPastEnd) << c.offset << "+" << c.count;
    }
  }
  EXPECT_EQ(f->reads(), static_cast<int64_t>(std::size(cases)));
  EXPECT_EQ(f->bytesRead(), 10 + 1);  // only the reads that returned bytes
}

TEST(FontFileTest, OpenRefusesFoldersAndReportsMissingFiles) {
  fixtures::TempFolder folder;
  auto dir = openFont(folder.path());
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error(), ErrNotAFile);

  auto missing = openFont(folder.path() + "/absent.otf");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error(), ErrNotAFile);
}

TEST(FontFileTest, MovedFileKeepsReading) {
  fixtures::TempFile file(fixtures::Text("abcdef"));
  auto f = openFont(file.path());
  ASSERT_TRUE(f.has_value());
  FontFile moved = std::move(*f);
  auto got = moved.read(2, 3);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, fixtures::Text("cde"));
}

}  // namespace
}  // namespace fonts
