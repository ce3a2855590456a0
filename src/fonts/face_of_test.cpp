#include "fonts/face_of.h"

#include <gtest/gtest.h>

#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

using fixtures::Bytes;

// The face of a one-face sfnt file built from face.
Face describe(const fixtures::Face& face, int64_t* reads = nullptr) {
  fixtures::TempFile tmp(fixtures::Sfnt(face));
  auto file = openFont(tmp.path());
  EXPECT_TRUE(file);
  auto got =
      faceOf(*file, tmp.path(), {.directory = 0, .base = 0, .end = file->size()}, -1, Kind::Ttf);
  EXPECT_TRUE(got) << got.error();
  if (reads) *reads = file->reads();
  return got ? *got : Face{};
}

TEST(FaceOfTest, DescribesANamedFaceInFiveReads) {
  int64_t reads = 0;
  Face f = describe(
      fixtures::NamedFace("Open Sans", "Bold",
                          {.usWeightClass = 700, .fsType = 4, .achVendID = {'G', 'O', 'O', 'G'}}),
      &reads);
  EXPECT_EQ(reads, 5);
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
  int64_t reads = 0;
  Face f = describe(face, &reads);
  EXPECT_EQ(reads, 3);  // no OS/2 and no head to read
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
