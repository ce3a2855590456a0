#include "fonts/font_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

using fixtures::Bytes;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(FontFileTest, ReadIsBoundedByTheSizeWithoutOverflow) {
  fixtures::TempFile file(fixtures::Text("0123456789"));
  auto f = openFont(file.path());
  ASSERT_TRUE(f.has_value()) << f.error();
  EXPECT_EQ(f->size(), 10);

  struct Case {
    int64_t offset, count;
    std::optional<std::string> bytes;  // none: kErrPastEnd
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
      EXPECT_EQ(got.error(), kErrPastEnd) << c.offset << "+" << c.count;
    }
  }
  EXPECT_EQ(f->reads(), 2);  // only the asks that needed bytes reach the system
  EXPECT_EQ(f->bytesRead(), 10 + 1);
}

// A view reads ahead as far as asked (never past the end), and later asks inside any window
// read so far, views and copies alike, cost no read. A plain file reads each ask anew.
TEST(FontFileTest, WindowsServeLaterAsks) {
  fixtures::TempFile file(fixtures::Text("0123456789abcdefghij"));
  auto f = openFont(file.path());
  auto plain = openFont(file.path(), Reading::Plain);
  ASSERT_TRUE(f && plain);
  struct Ask {
    int64_t offset, count, ahead;
    const char* bytes;  // nullptr: kErrPastEnd
    int64_t reads;      // f's reads after this ask
  };
  const Ask asks[] = {
      {2, 2, 6, "23", 1},      // reads 2..7
      {4, 4, 0, "4567", 1},    // inside that window
      {7, 2, 0, "78", 2},      // runs past it: a new read of exactly 2
      {16, 2, 100, "gh", 3},   // read-ahead cut at the end: 16..19
      {18, 2, 0, "ij", 3},     //
      {18, 3, 0, nullptr, 3},  // past the end, whatever the windows hold
      {-1, 2, 0, nullptr, 3},  //
      {3, 0, 0, "", 3},        // nothing wanted, nothing read
  };
  for (const Ask& a : asks) {
    auto got = f->view(a.offset, a.count, a.ahead);
    auto want = plain->view(a.offset, a.count, a.ahead);
    if (a.bytes) {
      ASSERT_TRUE(got && want) << a.offset;
      EXPECT_EQ(Bytes(got->begin(), got->end()), fixtures::Text(a.bytes)) << a.offset;
      EXPECT_EQ(Bytes(want->begin(), want->end()), fixtures::Text(a.bytes)) << a.offset;
    } else {
      ASSERT_FALSE(got) << a.offset;
      EXPECT_EQ(got.error(), kErrPastEnd);
    }
    EXPECT_EQ(f->reads(), a.reads) << a.offset;
  }
  EXPECT_EQ(plain->reads(), 5);
  EXPECT_EQ(plain->bytesRead(), 2 + 4 + 2 + 2 + 2);

  // Views stay valid while later windows are read, and copies come from windows too.
  auto early = f->view(2, 3);
  for (int64_t at = 10; at < 16; ++at) ASSERT_TRUE(f->view(at, 1));
  ASSERT_TRUE(early);
  EXPECT_EQ(Bytes(early->begin(), early->end()), fixtures::Text("234"));
  const int64_t before = f->reads();
  auto copied = f->read(4, 3);
  ASSERT_TRUE(copied);
  EXPECT_EQ(*copied, fixtures::Text("456"));
  EXPECT_EQ(f->reads(), before);
  EXPECT_TRUE(f->holds(10, 1));
  EXPECT_FALSE(f->holds(9, 2));
  EXPECT_FALSE(plain->holds(2, 1));
}

TEST(FontFileTest, OpenRefusesFoldersAndReportsMissingFiles) {
  fixtures::TempFolder folder;
  auto dir = openFont(folder.path());
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error(), kErrNotAFile);

  auto missing = openFont(folder.path() + "/absent.otf");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error(), kErrNotAFile);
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
