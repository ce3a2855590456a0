/*
 * Builds 'name' tables in memory, parses them with ParseNameRecords and checks what makerInfo
 * makes of the records. The small tables cover ranking, decoding and which records are dropped;
 * the last test writes its table by hand so that many records share one string, and checks that
 * the decoding budget holds.
 */
#include "fonts/maker.h"

#include <gtest/gtest.h>

#include "fixtures/sfnt_builder.h"

namespace fonts {
namespace {

using fixtures::Bytes;
using fixtures::MacName;
using fixtures::WinName;

Maker makerOf(const std::vector<fixtures::NameRecord>& records, const std::string& code = "") {
  const Bytes table = fixtures::NameTable(records);
  // The parsed records only point into table, which dies on return; the Maker outlives it because
  // makerInfo decodes into strings of its own.
  return makerInfo(ParseNameRecords(table), code);
}

TEST(MakerTest, WindowsEnglishOutranksMacEnglishWhateverTheOrder) {
  Maker m = makerOf({MacName(8, fixtures::Text("Mac Foundry")), WinName(8, "Win Foundry"),
                     WinName(11, "https://other.example", 0x040C),
                     MacName(11, fixtures::Text("https://mac.example"))},
                    "ABCD");
  EXPECT_EQ(m.Code, "ABCD");
  EXPECT_EQ(m.Manufacturer, "Win Foundry");
  EXPECT_EQ(m.URL, "https://mac.example");  // Mac English (1) before other Windows (2)
  // Words ignores rank: manufacturers in record order, then URLs in record order, all lower-cased.
  EXPECT_EQ(m.Words, "mac foundry\nwin foundry\nhttps://other.example\nhttps://mac.example");
}

TEST(MakerTest, RanksAndDecodingOfEachPlatform) {
  struct Case {
    const char* what;
    std::vector<fixtures::NameRecord> records;
    std::string manufacturer;
    // Lists every text that was accepted, which tells a dropped record from one that was merely
    // outranked.
    std::string words;
  };
  const Case cases[] = {
      {"equal ranks: earliest",
       {WinName(8, "First", 0x40C), WinName(8, "Second", 0x407)},
       "First",
       "first\nsecond"},
      {"other windows before unicode platform",
       {{0, 3, 0, 8, fixtures::Utf16Be("Uni")}, WinName(8, "Win FR", 0x40C)},
       "Win FR",
       "uni\nwin fr"},
      // Any non-Macintosh record is read as UTF-16BE, even in an encoding names never use.
      {"windows big5 read as utf-16",
       {{3, 4, 0x404, 8, fixtures::Utf16Be("Wide")}},
       "Wide",
       "wide"},
      {"mac only in roman", {MacName(8, fixtures::Text("\x83\x53"), 1, 11)}, "", ""},
      {"mac roman decoded",
       {MacName(8, fixtures::Text("Caf\x8E"), 0, 2)},
       "Caf\xC3\xA9",
       "caf\xC3\xA9"},
      {"blank passed over", {WinName(8, "  "), WinName(8, "Real", 0x40C)}, "Real", "real"},
      {"odd length passed over", {{3, 1, 0x409, 8, Bytes{0, 'A', 0}}}, "", ""},
      {"lower-cased beyond ascii",
       {WinName(8, "ÉDITIONS ΣΟΦΙΑ")},
       "ÉDITIONS ΣΟΦΙΑ",
       "éditions σοφια"},
      {"cleaned", {WinName(8, "  Big\t\tFoundry ")}, "Big Foundry", "big foundry"},
      {"none", {WinName(1, "Family")}, "", ""},
  };
  for (const Case& c : cases) {
    Maker m = makerOf(c.records);
    EXPECT_EQ(m.Manufacturer, c.manufacturer) << c.what;
    EXPECT_EQ(m.Words, c.words) << c.what;
    EXPECT_EQ(m.URL, "") << c.what;
  }
}

}  // namespace
}  // namespace fonts

namespace fonts {
namespace {

// A small table can point thousands of records at one long string; the maker's text stays
// bounded instead of growing to tens of megabytes.
TEST(MakerTest, OverlappingRecordsCannotBlowUpTheWords) {
  constexpr size_t kRecords = 1000;
  constexpr uint16_t kLength = 60000;
  fixtures::Bytes table;
  fixtures::PutU16(table, 0);
  fixtures::PutU16(table, kRecords);
  // Storage starts right behind the records, at 6 + 12 * 1000 = 12006, which still fits the 16-bit
  // field.
  fixtures::PutU16(table, 6 + 12 * kRecords);
  for (size_t i = 0; i < kRecords; ++i) {
    // Platform, encoding, language, name ID, length and string offset; offset 0 in every record
    // makes them all share the same 60000 bytes.
    for (uint32_t v : {3u, 1u, 0x409u, 8u, uint32_t{kLength}, 0u}) fixtures::PutU16(table, v);
  }
  for (size_t i = 0; i < kLength / 2; ++i) fixtures::PutU16(table, 'a');
  Maker m = makerInfo(ParseNameRecords(table), "");
  // Holds only while kDecodeBudget is at least kLength, since makerInfo passes over a record
  // larger than the budget left.
  EXPECT_EQ(m.Manufacturer, std::string(kLength / 2, 'a'));
  // Without the budget, 1000 records of 30000 letters each would give about 30 million bytes of
  // words.
  EXPECT_LE(m.Words.size(), 3 * kDecodeBudget);
}

}  // namespace
}  // namespace fonts
