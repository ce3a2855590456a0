#include "fonts/record.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"
#include "fixtures/sfnt_verify.h"
#include "fonts/font_file.h"

namespace fonts {
namespace {

using fixtures::LaidFace;
using fixtures::Pattern;
using fixtures::TempFile;
using fixtures::VerifySfnt;

struct TableSpec {
  std::string tag;
  size_t length;
};

// The six tables every record needs, at lengths that exercise each amount of padding.
std::vector<TableSpec> required() {
  return {{"OS/2", 96}, {"cmap", 262}, {"head", 54}, {"hhea", 36}, {"maxp", 6}, {"name", 301}};
}

std::vector<TableSpec> with(std::vector<TableSpec> specs, std::vector<TableSpec> more) {
  specs.insert(specs.end(), more.begin(), more.end());
  return specs;
}

struct RecordCase {
  const char* name;
  std::vector<TableSpec> tables;  // in directory order
  // The tags the record holds in its order, or none when the face has no record.
  std::optional<std::vector<std::string>> tags;
  uint16_t searchRange = 0, entrySelector = 0, rangeShift = 0;
  uint32_t version = 0x00010000;
  bool damaged = false;
};

const std::vector<std::string> kSix = {"OS/2", "cmap", "head", "hhea", "maxp", "name"};
const std::vector<std::string> kEight = {"OS/2", "cmap", "fvar", "head",
                                         "hhea", "maxp", "name", "post"};

const RecordCase kRecordCases[] = {
    {"six required, no fvar, no post", required(), kSix, 64, 2, 32},
    {"all eight", with(required(), {{"fvar", 92}, {"post", 400}}), kEight, 128, 3, 0},
    {"directory order is not record order",
     {{"post", 32},
      {"name", 40},
      {"maxp", 32},
      {"hhea", 36},
      {"head", 54},
      {"fvar", 16},
      {"cmap", 20},
      {"OS/2", 78}},
     kEight,
     128,
     3,
     0},
    {"31-byte post is left out", with(required(), {{"fvar", 20}, {"post", 31}}),
     std::vector<std::string>{"OS/2", "cmap", "fvar", "head", "hhea", "maxp", "name"}, 64, 2, 48},
    {"32-byte post goes in", with(required(), {{"post", 32}}),
     std::vector<std::string>{"OS/2", "cmap", "head", "hhea", "maxp", "name", "post"}, 64, 2, 48},
    {"tables a record does not hold are left out",
     with(required(), {{"GSUB", 100}, {"glyf", 999}, {"loca", 8}, {"DSIG", 8}, {"kern", 40}}), kSix,
     64, 2, 32},
    {"a head too short to adjust still goes in",
     {{"OS/2", 96}, {"cmap", 20}, {"head", 11}, {"hhea", 36}, {"maxp", 6}, {"name", 30}},
     kSix,
     64,
     2,
     32},
    {"'true' version", required(), kSix, 64, 2, 32, 0x74727565},
    {"'OTTO' version", required(), kSix, 64, 2, 32, 0x4F54544F},
    {"no hhea",
     {{"OS/2", 96}, {"cmap", 20}, {"head", 54}, {"maxp", 6}, {"name", 30}},
     std::nullopt},
    {"no OS/2",
     {{"cmap", 20}, {"head", 54}, {"hhea", 36}, {"maxp", 6}, {"name", 30}},
     std::nullopt},
    {"damaged", required(), std::nullopt, 0, 0, 0, 0x00010000, true},
    {"WOFF version", required(), std::nullopt, 0, 0, 0, 0x774F4646},
    {"collection version", required(), std::nullopt, 0, 0, 0, 0x74746366},
};

void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordCases : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordCases, LaysOutTheFaceTables) {
  const RecordCase& c = GetParam();
  LaidFace laid;
  uint8_t seed = 1;
  for (const TableSpec& t : c.tables) laid.add(t.tag, Pattern(t.length, seed++));
  laid.face.Version = c.version;
  laid.face.Damaged = c.damaged;
  TempFile file(laid.bytes);
  laid.face.Path = file.path();

  auto record = RecordOf(laid.face);
  if (!c.tags) {
    ASSERT_FALSE(record.has_value());
    EXPECT_EQ(record.error(), RecordRefusal::None);
    return;
  }
  ASSERT_TRUE(record.has_value());
  auto parsed = VerifySfnt(*record);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->tags(), *c.tags);
  EXPECT_EQ(parsed->version, c.version);
  EXPECT_EQ(parsed->searchRange, c.searchRange);
  EXPECT_EQ(parsed->entrySelector, c.entrySelector);
  EXPECT_EQ(parsed->rangeShift, c.rangeShift);

  // Each table is the face's own, apart from the two changes a record makes.
  for (const auto& t : parsed->tables) {
    const Table* source = nullptr;
    for (const Table& s : laid.face.Tables)
      if (s.Tag == t.tag) source = &s;
    ASSERT_NE(source, nullptr) << t.tag;
    std::vector<uint8_t> want(laid.bytes.begin() + source->Offset,
                              laid.bytes.begin() + source->Offset + source->Length);
    if (t.tag == "post") {
      want.resize(32);
      want[0] = 0, want[1] = 3, want[2] = 0, want[3] = 0;
    }
    std::vector<uint8_t> got = t.bytes;
    if (t.tag == "head" && got.size() >= 12)
      std::copy(want.begin() + 8, want.begin() + 12, got.begin() + 8);  // checkSumAdjustment
    EXPECT_EQ(got, want) << t.tag;
  }
  const auto* head = parsed->find("head");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(parsed->adjusted, head->length >= 12);
}

INSTANTIATE_TEST_SUITE_P(Faces, RecordCases, testing::ValuesIn(kRecordCases),
                         [](const auto& param) { return fixtures::TestName(param.param.name); });

TEST(RecordOf, TheFirstOfADoubledTagCounts) {
  LaidFace laid;
  for (const TableSpec& t : required()) laid.add(t.tag, Pattern(t.length, 9));
  const std::vector<uint8_t> second = Pattern(40, 77);
  laid.add("cmap", second);
  laid.add("post", Pattern(20, 3));  // too short; a later long one must not stand in for it
  laid.add("post", Pattern(64, 4));
  TempFile file(laid.bytes);
  laid.face.Path = file.path();

  auto record = RecordOf(laid.face);
  ASSERT_TRUE(record.has_value());
  auto parsed = VerifySfnt(*record);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->tags(), kSix);
  EXPECT_EQ(parsed->find("cmap")->bytes, Pattern(262, 9));
}

// A face whose tables sum past the limit, inside a file that really holds them, is refused without
// a read, so a huge font never makes the service hold it; a record of exactly the limit is built.
TEST(RecordOf, RefusesWhatWouldPassTheLimitBeforeReading) {
  struct Case {
    const char* name;
    int64_t cmapLength;
    bool refused;
  };
  // The six parts other than 'cmap' with their padding, and the header of six table records.
  const int64_t others = 96 + 56 + 36 + 8 + 304 + 12 + 16 * 6;
  const Case cases[] = {
      {"exactly the limit", kMaxRecordBytes - others, false},
      {"one byte more (padded to four)", kMaxRecordBytes - others + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaidFace laid;
    for (const TableSpec& t : required())
      laid.add(t.tag, Pattern(t.tag == "cmap" ? static_cast<size_t>(c.cmapLength) : t.length, 5));
    TempFile file(laid.bytes);
    laid.face.Path = file.path();
    ASSERT_FALSE(laid.face.Damaged);

    auto open = openFont(file.path());
    ASSERT_TRUE(open.has_value()) << open.error();
    auto record = RecordOf(laid.face, *open);
    if (c.refused) {
      ASSERT_FALSE(record.has_value());
      EXPECT_EQ(record.error(), RecordRefusal::TooLarge);
      EXPECT_EQ(open->reads(), 0);
      auto byPath = RecordOf(laid.face);
      ASSERT_FALSE(byPath.has_value());
      EXPECT_EQ(byPath.error(), RecordRefusal::TooLarge);
    } else {
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(static_cast<int64_t>(record->size()), kMaxRecordBytes);
      EXPECT_TRUE(VerifySfnt(*record).has_value());
    }
  }
}

TEST(RecordOf, AFileThatChangedSinceTheScanGivesNone) {
  LaidFace laid;
  for (const TableSpec& t : required()) laid.add(t.tag, Pattern(t.length, 2));
  auto file = std::make_unique<TempFile>(laid.bytes);
  laid.face.Path = file->path();
  ASSERT_TRUE(RecordOf(laid.face).has_value());

  // 'name' now runs past the end.
  fixtures::Truncate(file->path(), static_cast<int64_t>(laid.bytes.size()) - 1);
  auto shorter = RecordOf(laid.face);
  ASSERT_FALSE(shorter.has_value());
  EXPECT_EQ(shorter.error(), RecordRefusal::None);

  file.reset();
  auto gone = RecordOf(laid.face);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), RecordRefusal::None);
}

// The verifier has to catch each fault a record could have, or the checks above prove nothing.
TEST(SfntVerify, CatchesEachFaultOfARecord) {
  LaidFace laid;
  uint8_t seed = 8;
  for (const TableSpec& t : with(required(), {{"post", 40}}))
    laid.add(t.tag, Pattern(t.length, seed++));
  TempFile file(laid.bytes);
  laid.face.Path = file.path();
  auto record = RecordOf(laid.face);
  ASSERT_TRUE(record.has_value());
  ASSERT_TRUE(VerifySfnt(*record).has_value());

  // Positions in the record of 7 tables: the directory ends at 124; 'OS/2' (96 bytes) comes first,
  // then 'cmap' (262 bytes, 2 of padding, at 220).
  struct Fault {
    const char* name;
    void (*apply)(std::vector<uint8_t>&);
  };
  const Fault faults[] = {
      {"a table byte changed", [](std::vector<uint8_t>& r) { r[130] ^= 1; }},
      {"a padding byte set", [](std::vector<uint8_t>& r) { r[220 + 262] = 1; }},
      {"searchRange off", [](std::vector<uint8_t>& r) { r[7] += 16; }},
      {"entrySelector off", [](std::vector<uint8_t>& r) { r[9] += 1; }},
      {"rangeShift off", [](std::vector<uint8_t>& r) { r[11] += 16; }},
      {"two table records swapped",
       [](std::vector<uint8_t>& r) {
         std::swap_ranges(r.begin() + 12, r.begin() + 28, r.begin() + 28);
       }},
      {"checkSumAdjustment off",
       [](std::vector<uint8_t>& r) {
         // 'head' is the third part: after 'OS/2' (96) and 'cmap' (264) from 124.
         r[124 + 96 + 264 + 11] ^= 1;
       }},
      {"a word moved between tables, sums kept",
       [](std::vector<uint8_t>& r) {
         // Table checksums change, so a whole-file check alone would not see this.
         std::swap(r[124], r[220]);
       }},
      {"trailing bytes", [](std::vector<uint8_t>& r) { r.insert(r.end(), 4, 0); }},
      {"cut short", [](std::vector<uint8_t>& r) { r.resize(r.size() - 4); }},
  };
  for (const Fault& f : faults) {
    std::vector<uint8_t> bad = *record;
    f.apply(bad);
    EXPECT_FALSE(VerifySfnt(bad).has_value()) << f.name;
  }
}

}  // namespace
}  // namespace fonts
