#include "fonts/file_of.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"
#include "fonts/font_file.h"
#include "fonts/read_font.h"

namespace fonts {
namespace {

using fixtures::Pattern;
using fixtures::TempFile;

// The bytes a range says, read back from its open file; none for no range.
std::optional<std::vector<uint8_t>> bytesOf(const std::optional<FileRange>& range) {
  if (!range) return std::nullopt;
  std::vector<uint8_t> out(static_cast<size_t>(range->Length));
  if (!range->File->readAt(range->Offset, out)) return std::nullopt;
  return out;
}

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
    // The range the file route streams from is the same bytes, and none where FileOf gives none.
    EXPECT_EQ(bytesOf(FileRangeOf(c.face)), c.want) << c.name;
  }
}

// Over faces the reader itself found, in every container it knows: a single sfnt, each member
// of a collection and each face of a resource file, the range and the read agree byte for byte.
TEST(FileRangeOf, GivesTheBytesFileOfReads) {
  const auto a = fixtures::NamedFace("Alpha"), b = fixtures::NamedFace("Beta", "Bold");
  struct Case {
    const char* name;
    fixtures::Bytes bytes;
    const char* file;
    size_t faces;
  };
  const Case cases[] = {
      {"single", fixtures::Sfnt(a), "a.ttf", 1},
      {"collection", fixtures::Collection({a, b}), "ab.ttc", 2},
      {"resource file", fixtures::ResourceFileOf({a, b}), "ab.dfont", 2},
  };
  for (const Case& c : cases) {
    TempFile file(c.bytes, c.file);
    FontRead read = ReadFont(file.path());
    ASSERT_EQ(read.faces.size(), c.faces) << c.name;
    for (const Face& face : read.faces) {
      SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(face.Index));
      auto whole = FileOf(face);
      ASSERT_TRUE(whole.has_value());
      auto range = FileRangeOf(face);
      ASSERT_TRUE(range.has_value());
      EXPECT_EQ(bytesOf(range), whole);
      if (face.Kind == Kind::Dfont) {
        EXPECT_EQ(range->Offset, face.Base);
        EXPECT_LT(range->Length, static_cast<int64_t>(c.bytes.size()));
      } else {
        EXPECT_EQ(range->Offset, 0);
        EXPECT_EQ(range->Length, static_cast<int64_t>(c.bytes.size()));
      }
    }
  }
}

// The range keeps the file it checked: replaced at its path afterwards, the old bytes are still
// what the range gives, so a check and a send can never be about two files.
TEST(FileRangeOf, KeepsTheFileItChecked) {
  fixtures::TempFolder folder;
  const auto first = Pattern(300, 1), second = Pattern(500, 2);
  const std::string path = folder.write("f.ttf", first);
  auto range = FileRangeOf(Face{.Path = path, .Kind = Kind::Ttf});
  ASSERT_TRUE(range.has_value());
  // Moved away and another file put in its place (Windows lets an open file be moved, not
  // replaced).
  std::filesystem::rename(path, path + ".old");
  folder.write("f.ttf", second);
  EXPECT_EQ(bytesOf(range), first);
  EXPECT_EQ(bytesOf(FileRangeOf(Face{.Path = path, .Kind = Kind::Ttf})), second);
}

TEST(FileOf, AnEmptyOrMissingFileGivesNone) {
  TempFile empty(std::vector<uint8_t>{});
  EXPECT_EQ(FileOf(Face{.Path = empty.path(), .Kind = Kind::Ttf}), std::nullopt);
  EXPECT_EQ(FileOf(Face{.Path = empty.path() + ".gone", .Kind = Kind::Ttf}), std::nullopt);
}

}  // namespace
}  // namespace fonts
