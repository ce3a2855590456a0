// Name decoding runs in both builds, so the ICU and the Windows decoders are held to the same
// answers here.
#include "fonts/names.h"

#include <gtest/gtest.h>

#include "fixtures/sfnt_builder.h"
#include "platform/text.h"
#include "platform/white_space.h"

namespace fonts {
namespace {

using fixtures::Bytes;
using fixtures::NameRecord;
using namespace std::string_literals;

NameRecord rec(uint16_t platform, uint16_t encoding, uint16_t language, uint16_t id, Bytes b) {
  return NameRecord{platform, encoding, language, id, std::move(b)};
}

// Records as NameRecords gives them, over bytes the caller keeps.
struct Parsed {
  Bytes data;
  std::vector<fonts::NameRecord> records;
  explicit Parsed(Bytes d) : data(std::move(d)), records(ParseNameRecords(data)) {}
};

TEST(NamesTest, RecordsStopAtACutTableAndSkipStringsOutsideIt) {
  // Strings laid out in order: "AB", "CD" (1 byte past the end once cut), "EF".
  const Bytes whole = fixtures::NameTable(
      {fixtures::WinName(1, "A"), fixtures::WinName(2, "B"), fixtures::WinName(4, "C")});
  ASSERT_EQ(whole.size(), 6 + 3 * 12 + 6u);
  {
    Parsed p(whole);
    ASSERT_EQ(p.records.size(), 3u);
    EXPECT_EQ(p.records[1].id, 2);
    EXPECT_EQ(p.records[1].platform, 3);
    EXPECT_EQ(p.records[1].encoding, 1);
    EXPECT_EQ(p.records[1].lang, 0x409);
    EXPECT_EQ(Utf16Be(p.records[1].bytes), "B");
  }
  {
    // Move the second record's string one byte past the data: it alone is skipped.
    Bytes shifted = whole;
    shifted[6 + 12 + 11] = 5;  // stringOffset 5: bytes 5..6 of a 6-byte storage
    Parsed p(shifted);
    ASSERT_EQ(p.records.size(), 2u);
    EXPECT_EQ(p.records[0].id, 1);
    EXPECT_EQ(p.records[1].id, 4);
  }
  {
    // A count promising more records than the data holds ends at the last whole record.
    Parsed p(fixtures::NameTable({fixtures::WinName(1, "A")}, {.statedCount = 500}));
    // The storage of "A" (2 bytes) cannot form a second 12-byte record.
    ASSERT_EQ(p.records.size(), 1u);
  }
  for (size_t n : {0, 5}) {
    Parsed p(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_TRUE(p.records.empty()) << n;
  }
}

TEST(NamesTest, NameTableIsOneReadOfAtMost4MiB) {
  // A 'name' entry longer than 4 MiB is read as its first 4 MiB, in one read. (Format-0 string
  // positions are two 16-bit fields, so every string lies within the first 128 KiB anyway.)
  Bytes big = fixtures::NameTable({fixtures::WinName(1, "Near"), fixtures::WinName(2, "Far")});
  big.resize(kMaxNameTable + 100, 0);
  fixtures::Face face;
  face.tables = {{"name", big, {}, {}}};
  fixtures::TempFile tmp(fixtures::Sfnt(face));
  auto file = openFont(tmp.path());
  ASSERT_TRUE(file);
  const Table entry{"name", 12 + 16, static_cast<int64_t>(big.size())};
  auto names = NameRecords(*file, &entry);
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(file->reads(), 1);
  EXPECT_EQ(names->data.size(), size_t{kMaxNameTable});
  ASSERT_EQ(names->records.size(), 2u);
  EXPECT_EQ(Utf16Be(names->records[1].bytes), "Far");

  auto none = NameRecords(*file, nullptr);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->records.empty());
  const Table outside{"name", file->size() - 2, 10};
  auto failed = NameRecords(*file, &outside);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), kErrPastEnd);
}

TEST(NamesTest, Utf16BigEndian) {
  EXPECT_EQ(Utf16Be(Bytes{0x00, 0x41, 0x00, 0xE9}), "A\xC3\xA9");
  EXPECT_EQ(Utf16Be(Bytes{0xD8, 0x3D, 0xDE, 0x00}), "\xF0\x9F\x98\x80");  // a surrogate pair
  EXPECT_EQ(Utf16Be(Bytes{0xD8, 0x3D, 0x00, 0x41}),
            "\xEF\xBF\xBD"
            "A");                                         // unpaired lead
  EXPECT_EQ(Utf16Be(Bytes{0xDE, 0x00}), "\xEF\xBF\xBD");  // lone trail
  EXPECT_EQ(Utf16Be(Bytes{}), "");
  EXPECT_EQ(Utf16Be(Bytes{0x00, 0x41, 0x00}), std::nullopt);
}

// Utf16Be writes surrogate-free text itself and hands the rest to the converter; both must give
// the same text for every kind of input, including the strings that switch route half-way.
TEST(NamesTest, Utf16BeDirectAndConverterAgree) {
  struct Case {
    const char* what;
    Bytes in;
    std::optional<std::string> out;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"empty", {}, ""},
      {"ascii", {0, 'O', 0, 'p', 0, 'e', 0, 'n', 0, ' ', 0, '~'}, "Open ~"},
      {"nul and controls", {0, 0, 0, 0x1F, 0, 0x7F}, "\x00\x1F\x7F"s},
      {"latin-1 and two-byte", {0, 0x80, 0, 0xE9, 0x07, 0xFF}, "\xC2\x80\xC3\xA9\xDF\xBF"},
      {"three-byte", {0x08, 0x00, 0x4E, 0x2D, 0xD7, 0xFF}, "\xE0\xA0\x80\xE4\xB8\xAD\xED\x9F\xBF"},
      {"after the surrogates", {0xE0, 0x00, 0xFF, 0xFD}, "\xEE\x80\x80" + fffd},
      {"noncharacters FFFE FFFF", {0xFF, 0xFE, 0xFF, 0xFF}, "\xEF\xBF\xBE\xEF\xBF\xBF"},
      {"astral pair", {0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
      {"highest pair", {0xDB, 0xFF, 0xDF, 0xFF}, "\xF4\x8F\xBF\xBF"},
      {"pair after ascii",
       {0, 'A', 0xD8, 0x00, 0xDC, 0x00, 0, 'B'},
       "A\xF0\x90\x80\x80"
       "B"},
      {"unpaired high before ascii", {0xD8, 0x3D, 0, 'A'}, fffd + "A"},
      {"unpaired high at the end", {0, 'A', 0xDB, 0xFF}, "A" + fffd},
      {"unpaired low", {0xDC, 0x00}, fffd},
      {"low then high", {0xDF, 0xFF, 0xD8, 0x00}, fffd + fffd},
      {"two highs then a low", {0xD8, 0x00, 0xD8, 0x01, 0xDC, 0x02}, fffd + "\xF0\x90\x90\x82"},
      {"pair then stray low", {0xD8, 0x00, 0xDC, 0x00, 0xDC, 0x00}, "\xF0\x90\x80\x80" + fffd},
      {"odd length", {0, 'A', 0}, std::nullopt},
      {"one byte", {0x41}, std::nullopt},
      {"odd length with a surrogate", {0xD8, 0x00, 0xDC}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16Be(c.in), c.out) << c.what;
    EXPECT_EQ(Utf16BeByConverter(c.in), c.out) << c.what;
  }
  // Every unit alone, and every string of three units drawn from the edges of the ranges.
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    const Bytes one{static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
    ASSERT_EQ(Utf16Be(one), Utf16BeByConverter(one)) << std::hex << u;
  }
  const uint16_t edges[] = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800,
                            0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFE, 0xFFFF};
  for (uint16_t a : edges) {
    for (uint16_t b : edges) {
      for (uint16_t c : edges) {
        Bytes three;
        for (uint16_t u : {a, b, c}) {
          three.push_back(static_cast<uint8_t>(u >> 8));
          three.push_back(static_cast<uint8_t>(u));
        }
        ASSERT_EQ(Utf16Be(three), Utf16BeByConverter(three))
            << std::hex << a << " " << b << " " << c;
      }
    }
  }
}

// Mac Roman records of ASCII bytes are copied as they stand; every other byte goes through the
// code page. Both ways agree on every byte and on every pair of bytes around the edge.
TEST(NamesTest, MacRomanAsciiAndCodePageAgree) {
  auto viaCodePage = [](const Bytes& b) {
    return platform::DecodeLegacy(platform::LegacyEncoding::MacRoman, b);
  };
  auto roman = [](const Bytes& b) { return TextOf(fonts::NameRecord{1, 0, 0, 1, b}); };
  EXPECT_EQ(roman(Bytes{}), "");
  EXPECT_EQ(roman(fixtures::Text("Times New Roman")), "Times New Roman");
  EXPECT_EQ(roman(Bytes{0x00, 0x1F, 0x7F}), "\x00\x1F\x7F"s);
  EXPECT_EQ(roman(fixtures::Text("Caf\x8E")), "Caf\xC3\xA9");  // the code page's part
  for (int b = 0; b < 256; ++b) {
    const Bytes one{static_cast<uint8_t>(b)};
    ASSERT_EQ(roman(one), viaCodePage(one)) << b;
  }
  const uint8_t edges[] = {0x00, 0x41, 0x7F, 0x80, 0xBD, 0xDB, 0xF0, 0xFF};
  for (uint8_t a : edges) {
    for (uint8_t b : edges) {
      const Bytes two{a, b};
      ASSERT_EQ(roman(two), viaCodePage(two)) << int{a} << " " << int{b};
    }
  }
  // ASCII in the East Asian Macintosh encodings still takes the code page's route and means
  // the same.
  for (int encoding : {1, 2, 3, 25})
    EXPECT_EQ(TextOf(fonts::NameRecord{1, encoding, 0, 1, fixtures::Text("Gothic")}), "Gothic")
        << encoding;
}

TEST(NamesTest, TextOfDecodesByPlatformAndEncoding) {
  const Bytes ab = fixtures::Utf16Be("AB");
  struct Case {
    const char* what;
    NameRecord r;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"unicode platform, any encoding", rec(0, 77, 0, 1, ab), "AB"},
      {"windows symbol", rec(3, 0, 0x409, 1, ab), "AB"},
      {"windows bmp", rec(3, 1, 0x40C, 1, ab), "AB"},
      {"windows full repertoire", rec(3, 10, 0, 1, fixtures::Utf16Be("\xF0\x9F\x98\x80")),
       "\xF0\x9F\x98\x80"},
      {"windows odd length", rec(3, 1, 0x409, 1, Bytes{0, 'A', 0}), std::nullopt},
      {"windows shift jis is never decoded", rec(3, 2, 0x411, 1, ab), std::nullopt},
      {"windows big5", rec(3, 4, 0, 1, ab), std::nullopt},
      {"mac roman", rec(1, 0, 0, 1, fixtures::Text("Caf\x8E")), "Caf\xC3\xA9"},
      {"mac roman omega and apple logo", rec(1, 0, 0, 1, fixtures::Text("\xBD\xF0")),
       "\xCE\xA9\xEF\xA3\xBF"},
      {"mac simplified chinese stray FF", rec(1, 25, 33, 1, fixtures::Text("A\xFF")), std::nullopt},
      {"mac japanese stray 80", rec(1, 1, 11, 1, fixtures::Text("A\x80")), std::nullopt},
      {"mac japanese", rec(1, 1, 11, 1, fixtures::Text("\x83\x53\x83\x56\x83\x62\x83\x4E")),
       "\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"},  // ゴシック
      {"mac japanese unmappable", rec(1, 1, 11, 1, fixtures::Text("\x83\x53\x81")), std::nullopt},
      {"mac japanese bad trail", rec(1, 1, 11, 1, fixtures::Text("\x83\x20")), std::nullopt},
      {"mac traditional chinese", rec(1, 2, 19, 1, fixtures::Text("\xB7\x73\xB2\xD3\xA9\xFA")),
       "\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E"},  // 新細明
      {"mac korean", rec(1, 3, 23, 1, fixtures::Text("\xB9\xD9\xC5\xC1")),
       "\xEB\xB0\x94\xED\x83\x95"},  // 바탕
      {"mac simplified chinese", rec(1, 25, 33, 1, fixtures::Text("\xCB\xCE\xCC\xE5")),
       "\xE5\xAE\x8B\xE4\xBD\x93"},  // 宋体
      {"mac arabic is not decoded", rec(1, 4, 12, 1, fixtures::Text("abc")), std::nullopt},
      {"iso platform", rec(2, 0, 0, 1, fixtures::Text("abc")), std::nullopt},
      {"custom platform", rec(4, 0, 0, 1, ab), std::nullopt},
  };
  for (const Case& c : cases) {
    const fonts::NameRecord r{c.r.platform, c.r.encoding, c.r.language, c.r.nameID, c.r.bytes};
    EXPECT_EQ(TextOf(r), c.text) << c.what;
  }
}

TEST(NamesTest, CleanDropsSeparatorsAndCollapsesRuns) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {"\t  \xC2\xA0", std::nullopt},     // tab, two spaces, no-break space
      {"AB\t\tCD\xE3\x80\x80", "AB CD"},  // ... and U+3000 at the end
      {"  Open   Sans ", "Open Sans"},
      {"a\x00"
       "b"s,
       "a b"},  // U+0000
      {"a\x1F\x7F"
       "b",
       "a b"},
      {"a\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A"
       "b",
       "a b"},  // U+1680 U+2000 U+200A
      {"a\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xEF\xBB\xBF"
       "b",
       "a b"},
      {"a\xE2\x80\x8B"
       "b",
       "a\xE2\x80\x8B"
       "b"},  // U+200B is no separator
      {"a\xC2\x85"
       "b",
       "a\xC2\x85"
       "b"},                             // nor is a C1 control
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFD is kept
      {"a\xC2\x85", "a\xC2\x85"},        // nor is U+0085, though Unicode calls it white space
      {"a\xC0\xA0"
       "b",
       "a\xC0\xA0"
       "b"},               // an overlong space is ill-formed: copied, never taken for a separator
      {"MiXeD", "MiXeD"},  // no case change
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanName(in), out) << in.value_or("(none)");

  // ASCII is judged without the UTF-8 decoder: every ASCII byte between two letters, and alone,
  // must be a separator exactly when the general rule says so.
  for (char32_t c = 0; c < 0x80; ++c) {
    const bool separator =
        c <= 0x1F || c == 0x7F || platform::IsSpace(c, platform::Spaces::JavaScript);
    const std::string mid(1, static_cast<char>(c));
    EXPECT_EQ(CleanName("a" + mid + "b"), separator ? "a b" : "a" + mid + "b")
        << static_cast<int>(c);
    EXPECT_EQ(CleanName(mid), separator ? std::nullopt : std::optional<std::string>(mid))
        << static_cast<int>(c);
  }
}

TEST(NamesTest, NameOfPrefersFirstEnglishElseLast) {
  using R = std::vector<NameRecord>;
  const NameRecord winFr = fixtures::WinName(1, "Français", 0x040C);
  const NameRecord winDe = fixtures::WinName(1, "Deutsch", 0x0407);
  const NameRecord winEn = fixtures::WinName(1, "English US", 0x0409);
  const NameRecord winEnGb = fixtures::WinName(1, "English GB", 0x0809);
  const NameRecord macEn = fixtures::MacName(1, fixtures::Text("Mac English"));
  const NameRecord macJa = fixtures::MacName(1, fixtures::Text("\x83\x53"), 1, 11);
  const NameRecord blankEn = fixtures::WinName(1, " \t ", 0x0409);
  const NameRecord oddEn = rec(3, 1, 0x0409, 1, Bytes{0, 'X', 0});
  const NameRecord other = fixtures::WinName(2, "Other ID", 0x0409);
  struct Case {
    const char* what;
    R records;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"windows english among others", {winFr, winEn, macEn}, "English US"},
      {"mac english first", {macEn, winEn}, "Mac English"},
      {"no english: the last", {winFr, winDe}, "Deutsch"},
      {"en-GB is not english here", {winEnGb, winFr}, "Français"},
      {"first english blank: absent", {winFr, blankEn, winEn}, std::nullopt},
      {"last blank: absent", {winFr, fixtures::WinName(1, "  ", 0x0407)}, std::nullopt},
      {"undecodable english passed over", {oddEn, winFr}, "Français"},
      {"decoded mac japanese counts", {winFr, macJa}, "\xE3\x82\xB4"},
      {"other IDs ignored", {other}, std::nullopt},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    Parsed p(fixtures::NameTable(c.records));
    EXPECT_EQ(NameOf(p.records, 1), c.name) << c.what;
  }
}

}  // namespace
}  // namespace fonts
