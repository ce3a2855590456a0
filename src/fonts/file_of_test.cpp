#include "fonts/file_of.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"
#include "fonts/font_file.h"

namespace fonts {
namespace {

using fixtures::Pattern;
using fixtures::TempFile;

TEST(FileOf, GivesTheBytesThatHoldTheFace) {
  const std::vector<uint8_t> bytes = Pattern(1000, 3);
  auto span = [&](size_t from, size_t to) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(from),
                                bytes.begin() + static_cast<ptrdiff_t>(to));
  };
  struct Case {
    const char* name;
    Face face;
    std::optional<std::vector<uint8_t>> want;
  };
  // End and Base only count for a resource-fork face; the others are the whole file as it is
  // now, even when it changed since the scan (End 2000).
  const Case cases[] = {
      {"single face", {.Kind = Kind::Ttf, .End = 1000}, bytes},
      {"damaged face", {.Kind = Kind::Otf, .End = 1000, .Damaged = true}, bytes},
      {"collection member", {.Index = 3, .Kind = Kind::Ttc, .Dir = 400, .End = 1000}, bytes},
      {"grown since the scan", {.Kind = Kind::Ttf, .End = 2000}, bytes},
      {"resource",
       {.Index = 0, .Kind = Kind::Dfont, .Dir = 260, .Base = 260, .End = 900},
       span(260, 900)},
      {"resource to the end",
       {.Index = 1, .Kind = Kind::Dfont, .Dir = 4, .Base = 4, .End = 1000},
       span(4, 1000)},
      {"resource past the end",
       {.Kind = Kind::Dfont, .Dir = 260, .Base = 260, .End = 1001},
       std::nullopt},
      {"empty resource", {.Kind = Kind::Dfont, .Dir = 260, .Base = 260, .End = 260}, std::nullopt},
      {"resource ending before it starts",
       {.Kind = Kind::Dfont, .Base = 260, .End = 100},
       std::nullopt},
  };
  TempFile file(bytes);
  for (Case c : cases) {
    c.face.Path = file.path();
    auto open = openFont(file.path());
    ASSERT_TRUE(open.has_value());
    auto got = FileOf(c.face, *open);
    EXPECT_EQ(got, c.want) << c.name;
    // Never in pieces: one read or none.
    EXPECT_EQ(open->reads(), c.want ? 1 : 0) << c.name;
    EXPECT_EQ(FileOf(c.face), c.want) << c.name;
  }
}

TEST(FileOf, AnEmptyOrMissingFileGivesNone) {
  TempFile empty(std::vector<uint8_t>{});
  EXPECT_EQ(FileOf(Face{.Path = empty.path(), .Kind = Kind::Ttf}), std::nullopt);
  EXPECT_EQ(FileOf(Face{.Path = empty.path() + ".gone", .Kind = Kind::Ttf}), std::nullopt);
}

}  // namespace
}  // namespace fonts
