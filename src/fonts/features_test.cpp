#include "fonts/features.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

using fixtures::LaidFace;
using fixtures::Pattern;
using fixtures::TempFile;
using Tags = std::vector<std::string>;

void putU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// A 'GSUB' or 'GPOS' table whose feature list holds these tags (featureOffset values are left
// at zero, since only tags are read) after gap bytes; count overrides the stated featureCount.
// A listOffset of 0 states no feature list.
std::vector<uint8_t> layoutTable(const Tags& tags, std::optional<uint16_t> count = std::nullopt,
                                 bool noList = false) {
  std::vector<uint8_t> t;
  putU16(t, 1), putU16(t, 0);  // version 1.0
  putU16(t, 10);               // scriptListOffset (never read)
  putU16(t, noList ? 0 : 16);  // featureListOffset
  putU16(t, 0);                // lookupListOffset
  t.resize(16, 0xEE);          // bytes between the header and the list
  putU16(t, count.value_or(static_cast<uint16_t>(tags.size())));
  for (const std::string& tag : tags) {
    t.insert(t.end(), tag.begin(), tag.end());
    putU16(t, 0);
  }
  return t;
}

struct FeatureCase {
  const char* name;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tables;  // directory order
  std::optional<Tags> want;
};

const FeatureCase kFeatureCases[] = {
    {"GSUB and GPOS tags merge",
     {{"GSUB", layoutTable({"liga", "kern"})}, {"GPOS", layoutTable({"kern", "mark"})}},
     Tags{"kern", "liga", "mark"}},
    {"sorted by bytes: space, digits, capitals, small letters",
     {{"GSUB", layoutTable({"ss01", "aalt", "Zero", "1abc", "c2sc", "  ab"})}},
     Tags{"  ab", "1abc", "Zero", "aalt", "c2sc", "ss01"}},
    {"punctuation, control and high bytes are left out",
     {{"GSUB", layoutTable({"ka-n", "liga", std::string("ab\0d", 4), "caf\xE9", "kern", "x~yz",
                            "\x7F"
                            "abc"})}},
     Tags{"kern", "liga"}},
    {"no feature list in GSUB, GPOS still read",
     {{"GSUB", layoutTable({"liga"}, std::nullopt, true)}, {"GPOS", layoutTable({"mark"})}},
     Tags{"mark"}},
    {"a featureCount of 0", {{"GPOS", layoutTable({}, 0)}}, Tags{}},
    {"neither table", {{"cmap", Pattern(20, 1)}}, Tags{}},
    {"a doubled GSUB is read twice",
     {{"GSUB", layoutTable({"liga"})}, {"GSUB", layoutTable({"smcp"})}},
     Tags{"liga", "smcp"}},
    {"other tables' feature lists are not read", {{"GDEF", layoutTable({"liga"})}}, Tags{}},
};

void PrintTo(const FeatureCase& c, std::ostream* os) {
  *os << c.name;
}

class FeatureCases : public testing::TestWithParam<FeatureCase> {};

TEST_P(FeatureCases, ListsTheTags) {
  const FeatureCase& c = GetParam();
  LaidFace laid;
  for (const auto& [tag, bytes] : c.tables) laid.add(tag, bytes);
  TempFile file(laid.bytes);
  laid.face.Path = file.path();
  EXPECT_EQ(FeaturesOf(laid.face), c.want);
}

INSTANTIATE_TEST_SUITE_P(Faces, FeatureCases, testing::ValuesIn(kFeatureCases),
                         [](const auto& param) { return fixtures::TestName(param.param.name); });

// n distinct tags: "t" and three base-36 digits.
Tags manyTags(size_t n) {
  const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  Tags out;
  for (size_t i = 0; i < n; ++i)
    out.push_back(std::string{'t', digits[i / 1296 % 36], digits[i / 36 % 36], digits[i % 36]});
  return out;
}

// The list states 5000 records, but only the first 2000 are read: the file ends right after the
// 2000th record's tag, so a reader that went further would fail.
TEST(FeaturesOf, ReadsAtMostTwoThousandRecords) {
  Tags tags = manyTags(2000);
  std::vector<uint8_t> gpos = layoutTable(tags, 5000);
  gpos.resize(gpos.size() - 2);  // the last record's featureOffset
  LaidFace laid;
  laid.add("GSUB", layoutTable({"zzzz"}));
  laid.add("GPOS", gpos);
  TempFile file(laid.bytes);
  laid.face.Path = file.path();

  auto got = FeaturesOf(laid.face);
  ASSERT_TRUE(got.has_value());
  tags.push_back("zzzz");
  EXPECT_EQ(*got, tags);
}

TEST(FeaturesOf, AnyFailureGivesNone) {
  struct Case {
    const char* name;
    void (*spoil)(LaidFace&);
  };
  const Case cases[] = {
      {"damaged", [](LaidFace& l) { l.face.Damaged = true; }},
      {"not an sfnt version", [](LaidFace& l) { l.face.Version = 0x774F4632; }},
      {"a later table's list past the end",
       [](LaidFace& l) {
         Table& gpos = l.add("GPOS", layoutTable({"mark"}));
         gpos.Offset = l.face.End - 4;  // featureListOffset would lie 2 bytes past the end
       }},
      {"records cut short",
       [](LaidFace& l) {
         std::vector<uint8_t> t = layoutTable({"mark", "mkmk"});
         t.resize(t.size() - 3);
         l.add("GPOS", t);
       }},
      {"the file is gone", [](LaidFace& l) { l.face.Path += ".gone"; }},
  };
  for (const Case& c : cases) {
    LaidFace laid;
    laid.add("GSUB", layoutTable({"liga"}));
    c.spoil(laid);
    TempFile file(laid.bytes);
    laid.face.Path = file.path() + laid.face.Path;  // a spoil may add a suffix that names no file
    EXPECT_EQ(FeaturesOf(laid.face), std::nullopt) << c.name;
  }
}

}  // namespace
}  // namespace fonts
