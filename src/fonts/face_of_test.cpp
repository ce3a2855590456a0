#include "fonts/face_of.h"

#include <gtest/gtest.h>

#include "fixtures/same_face.h"
#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

using fixtures::Bytes;

// The face of a one-face sfnt file built from face, read through windows; the same file read
// plain (each structure on its own) must give the same face. reads and plainReads get what
// each way cost.
Face describe(const fixtures::Face& face, int64_t* reads = nullptr, int64_t* plainReads = nullptr) {
  fixtures::TempFile tmp(fixtures::Sfnt(face));
  auto file = openFont(tmp.path());
  auto plain = openFont(tmp.path(), Reading::Plain);
  EXPECT_TRUE(file && plain);
  if (!file || !plain) return Face{};
  const FacePlace place{.directory = 0, .base = 0, .end = file->size()};
  auto got = faceOf(*file, tmp.path(), place, -1, Kind::Ttf);
  auto want = faceOf(*plain, tmp.path(), place, -1, Kind::Ttf);
  EXPECT_TRUE(got) << got.error();
  EXPECT_TRUE(want) << want.error();
  if (got && want) {
    EXPECT_EQ(fixtures::FaceDifference(*got, *want), "");
  }
  if (reads) *reads = file->reads();
  if (plainReads) *plainReads = plain->reads();
  return got ? *got : Face{};
}

TEST(FaceOfTest, DescribesANamedFace) {
  int64_t reads = 0, plainReads = 0;
  Face f = describe(
      fixtures::NamedFace("Open Sans", "Bold",
                          {.usWeightClass = 700, .fsType = 4, .achVendID = {'G', 'O', 'O', 'G'}}),
      &reads, &plainReads);
  // A small file lies wholly in the directory's window; read plain, each of the directory's
  // header and records, 'name', 'OS/2' and 'head' is a read of its own.
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(plainReads, 5);
  EXPECT_EQ(f.Family, "Open Sans");
  EXPECT_EQ(f.Style, "Bold");
  EXPECT_EQ(f.FullName, "Open Sans Bold");
  EXPECT_EQ(f.PostscriptName, "OpenSansBold");
  EXPECT_EQ(f.Weight, 700);
  EXPECT_EQ(f.FsType, 4);
  EXPECT_EQ(f.Maker.Code, "GOOG");
  EXPECT_FALSE(f.Italic);
  EXPECT_FALSE(f.Variable);
  EXPECT_FALSE(f.Damaged);
  EXPECT_EQ(f.Index, -1);
  EXPECT_EQ(f.Kind, Kind::Ttf);
  EXPECT_EQ(f.Version, 0x00010000u);
  ASSERT_EQ(f.Tables.size(), 3u);
  EXPECT_EQ(f.Origin, Origin::None);
  EXPECT_TRUE(f.Source.empty());
}

// What a face costs depends on where its tables lie: the directory's window covers what
// follows the directory, 'name' is one read of its own when beyond it, and 'OS/2' and 'head'
// beyond it are one read when near each other and two when far apart. Every layout gives the
// face that plain reads give.
TEST(FaceOfTest, ReadsByWhereTheTablesLie) {
  const fixtures::Face named = fixtures::NamedFace("Far", "Italic", {.fsSelection = 1});
  auto table = [&](std::string_view tag) {
    for (const auto& t : named.tables)
      if (t.tag == tag) return t;
    return fixtures::Table{};
  };
  auto filler = [](size_t n) { return fixtures::Table{"glyf", Bytes(n, 0xAB), {}, {}}; };
  struct Case {
    const char* what;
    std::vector<fixtures::Table> tables;
    int64_t reads;
  };
  const Case cases[] = {
      {"all within the window", {table("name"), table("OS/2"), table("head")}, 1},
      {"name beyond it", {table("OS/2"), table("head"), filler(8000), table("name")}, 2},
      {"OS/2 and head beyond it, near each other",
       {table("name"), filler(8000), table("OS/2"), table("head")},
       2},
      {"OS/2 and head beyond it, far apart",
       {table("name"), filler(8000), table("OS/2"), filler(20000), table("head")},
       3},
      {"only head beyond it", {table("name"), table("OS/2"), filler(8000), table("head")}, 2},
      {"all beyond it", {filler(8000), table("name"), table("OS/2"), table("head")}, 3},
  };
  for (const Case& c : cases) {
    fixtures::Face face;
    face.tables = c.tables;
    int64_t reads = 0;
    Face f = describe(face, &reads);
    EXPECT_EQ(reads, c.reads) << c.what;
    EXPECT_EQ(f.Family, "Far") << c.what;
    EXPECT_TRUE(f.Italic) << c.what;
  }
}

TEST(FaceOfTest, Os2FieldsByTableLength) {
  struct Case {
    const char* what;
    fixtures::Os2 os2;
    int64_t weight;
    int64_t fsType;
    std::string code;
    bool italic;  // from fsSelection bit 0
  };
  const std::array<uint8_t, 4> ab00 = {'A', 'B', 0, 0};
  const Case cases[] = {
      {"weight 0", {.usWeightClass = 0}, 400, 0, "TEST", false},
      {"weight 1", {.usWeightClass = 1}, 1, 0, "TEST", false},
      {"weight 1000", {.usWeightClass = 1000}, 1000, 0, "TEST", false},
      {"weight 1001", {.usWeightClass = 1001}, 400, 0, "TEST", false},
      {"5 bytes", {.usWeightClass = 700, .length = 5}, 400, -1, "", false},
      {"6 bytes", {.usWeightClass = 700, .length = 6}, 700, -1, "", false},
      {"9 bytes", {.fsType = 8, .length = 9}, 400, -1, "", false},
      {"10 bytes", {.fsType = 8, .length = 10}, 400, 8, "", false},
      {"fsType max", {.fsType = 0xFFFF}, 400, 0xFFFF, "TEST", false},
      {"61 bytes", {.fsSelection = 1, .length = 61}, 400, 0, "", false},
      {"62 bytes", {.fsSelection = 1, .length = 62}, 400, 0, "TEST", false},
      {"63 bytes", {.fsSelection = 1, .length = 63}, 400, 0, "TEST", false},
      {"64 bytes", {.fsSelection = 1, .length = 64}, 400, 0, "TEST", true},
      {"vendor A B 0 0", {.achVendID = ab00}, 400, 0, "AB", false},
      {"vendor space A B C", {.achVendID = {' ', 'A', 'B', 'C'}}, 400, 0, "", false},
      {"vendor A B C DEL", {.achVendID = {'A', 'B', 'C', 0x7F}}, 400, 0, "", false},
      {"vendor all zero", {.achVendID = {0, 0, 0, 0}}, 400, 0, "", false},
      {"vendor latin-1", {.achVendID = {'A', 0xE9, 'B', 'C'}}, 400, 0, "", false},
      {"vendor inner space kept", {.achVendID = {'A', ' ', 'B', ' '}}, 400, 0, "A B", false},
  };
  for (const Case& c : cases) {
    Face f = describe(fixtures::NamedFace("F", "Regular", c.os2));
    EXPECT_EQ(f.Weight, c.weight) << c.what;
    EXPECT_EQ(f.FsType, c.fsType) << c.what;
    EXPECT_EQ(f.Maker.Code, c.code) << c.what;
    EXPECT_EQ(f.Italic, c.italic) << c.what;
  }
}

TEST(FaceOfTest, ItalicFromFsSelectionMacStyleOrStyleName) {
  struct Case {
    const char* style;
    uint16_t fsSelection;
    uint16_t macStyle;
    size_t headLength;
    bool italic;
  };
  const Case cases[] = {
      {"Regular", 0, 0, 54, false},
      {"Regular", 1, 0, 54, true},
      {"Regular", 0, 2, 54, true},
      {"Regular", 0, 2, 46, true},
      {"Regular", 0, 2, 45, false},  // too short for macStyle
      {"Regular", 0, 1, 54, false},  // bold bit only
      {"Bold Oblique", 0, 0, 54, true},
      {"ITALIC", 0, 0, 54, true},
      {"SemiBoldItalicDisplay", 0, 0, 54, true},
      {"Obliqu", 0, 0, 54, false},
  };
  for (const Case& c : cases) {
    Face f = describe(fixtures::NamedFace("F", c.style, {.fsSelection = c.fsSelection},
                                          {.macStyle = c.macStyle, .length = c.headLength}));
    EXPECT_EQ(f.Italic, c.italic) << c.style << " " << c.fsSelection << " " << c.macStyle;
  }
}

TEST(FaceOfTest, TypographicNamesWinAndMissingTablesGiveDefaults) {
  fixtures::Face face;
  face.tables = {{"name",
                  fixtures::NameTable(
                      {fixtures::WinName(1, "Family Light"), fixtures::WinName(2, "Regular"),
                       fixtures::WinName(16, "Family"), fixtures::WinName(17, "Light Italic")}),
                  {},
                  {}},
                 {"fvar", Bytes(16), {}, {}}};
  int64_t reads = 0, plainReads = 0;
  Face f = describe(face, &reads, &plainReads);
  EXPECT_EQ(plainReads, 3);  // no OS/2 and no head to read
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(f.Family, "Family");
  EXPECT_EQ(f.Style, "Light Italic");
  EXPECT_TRUE(f.Italic);
  EXPECT_TRUE(f.Variable);
  EXPECT_EQ(f.Weight, 400);
  EXPECT_EQ(f.FsType, -1);
  EXPECT_EQ(f.Maker.Code, "");
  EXPECT_EQ(f.FullName, "");
}

TEST(FaceOfTest, LookupPassesOverEntriesPastTheEnd) {
  // The first 'name' entry claims to run past the file; the second, good one is used. An 'fvar'
  // entry past the end still makes the face variable.
  fixtures::Face face = fixtures::NamedFace("Good");
  face.tables.insert(face.tables.begin(),
                     {"name", fixtures::NameTable({fixtures::WinName(1, "Bad")}), {}, 0x7FFFFFFF});
  face.tables.push_back({"fvar", Bytes(4), 0x7FFFFFF0, {}});
  Face f = describe(face);
  EXPECT_TRUE(f.Damaged);
  EXPECT_EQ(f.Family, "Good");
  EXPECT_TRUE(f.Variable);
}

TEST(FaceOfTest, PatternsAsDocumented) {
  for (const char* yes : {"ABCD", "A   ", "~ ~ ", "!!!!"}) EXPECT_TRUE(vendorPattern(yes)) << yes;
  for (const char* no : {" ABC", "ABC", "ABCDE",
                         "AB\x7F"
                         "C",
                         "AB\tC", ""}) {
    EXPECT_FALSE(vendorPattern(no)) << no;
  }
  for (const char* yes : {"italic", "Bold Italic", "OBLIQUE", "xOblIquEx"}) {
    EXPECT_TRUE(italicPattern(yes)) << yes;
  }
  for (const char* no : {"Ital", "Regular", "oblig", ""}) EXPECT_FALSE(italicPattern(no)) << no;
}

}  // namespace
}  // namespace fonts
