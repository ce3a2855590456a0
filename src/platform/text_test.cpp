// The text services must give the same answers in both builds (ICU natively, Win32 NLS on
// Windows), so these tests run unchanged in each: a name decodes to the same text, or is refused,
// whichever build reads the font.
#include "platform/text.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto.h"
#include "platform/text_system.h"

namespace platform {
namespace {

std::vector<uint8_t> bytesOf(std::string_view raw) {
  return {raw.begin(), raw.end()};
}

TEST(TextTest, Utf8AndUtf16RoundTrip) {
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  const std::u16string utf16 = u"a\u00E9\u20AC\U0001F600";
  EXPECT_EQ(Utf16(utf8), utf16);
  EXPECT_EQ(Utf8(utf16), utf8);
  EXPECT_EQ(Utf16(""), u"");
  EXPECT_EQ(Utf8(u""), "");
}

TEST(TextTest, BrokenInputBecomesReplacementCharacter) {
  const std::u16string lone = {u'x', char16_t{0xD800}, u'y'};
  EXPECT_EQ(Utf8(lone), "x\xEF\xBF\xBDy");
  const std::u16string trailFirst = {char16_t{0xDC00}, char16_t{0xD800}};
  EXPECT_EQ(Utf8(trailFirst), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(Utf16("a\xFF"
                  "b"),
            u"a\uFFFDb");
  // The Windows calls take their UTF-16 from the same decoder: an overlong slash is no slash.
  EXPECT_EQ(Utf16("a\xC0\xAF"), u"a\uFFFD\uFFFD");
#ifdef _WIN32
  EXPECT_EQ(Wide("a\xC0\xAF"), L"a\uFFFD\uFFFD");
  EXPECT_EQ(Narrow(std::wstring{L'x', wchar_t(0xDC00)}), "x\xEF\xBF\xBD");
#endif
}

struct LegacyCase {
  const char* what;
  LegacyEncoding encoding;
  std::string bytes;
  std::optional<std::string> utf8;
};

TEST(TextTest, DecodesLegacyCodePagesAlikeInBothBuilds) {
  const std::vector<LegacyCase> cases = {
      {"mac roman letters", LegacyEncoding::MacRoman,
       "Caf\x8E Stra\xA7"
       "e",
       "Café Straße"},
      {"mac roman symbols", LegacyEncoding::MacRoman, "\xAA\xC9\xD5\xA5", "™…’•"},
      {"mac roman ascii", LegacyEncoding::MacRoman, "Times New Roman", "Times New Roman"},
      {"shift jis", LegacyEncoding::ShiftJis, "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
      {"shift jis half-width kana", LegacyEncoding::ShiftJis, "\xB1\xB2", "ｱｲ"},
      {"shift jis bad trail byte", LegacyEncoding::ShiftJis, "\x81\x20", std::nullopt},
      {"shift jis cut lead byte", LegacyEncoding::ShiftJis, "ab\x82", std::nullopt},
      {"big5", LegacyEncoding::Big5, "\xA4\xA4\xA4\xE5", "中文"},
      {"big5 cut lead byte", LegacyEncoding::Big5, "\xA4", std::nullopt},
      {"euc-kr", LegacyEncoding::EucKr, "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어"},
      {"gbk", LegacyEncoding::Gbk, "\xD6\xD0\xCE\xC4", "中文"},
      {"gbk extension", LegacyEncoding::Gbk, "\x81\x40", "丂"},
      {"empty", LegacyEncoding::ShiftJis, "", ""},
      // Mac Roman from Apple's table: Windows' code page 10000 has the ohm sign at BD and nothing
      // at F0.
      {"mac roman omega", LegacyEncoding::MacRoman, "\xBD", "\u03A9"},
      {"mac roman euro", LegacyEncoding::MacRoman, "\xDB", "\u20AC"},
      {"mac roman apple logo", LegacyEncoding::MacRoman, "\xF0", "\uF8FF"},
      {"mac roman C0..FF", LegacyEncoding::MacRoman,
       "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
       "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF"
       "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
       "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF",
       "¿¡¬√ƒ≈∆«»…\u00A0ÀÃÕŒœ–—“”‘’÷◊ÿŸ⁄€‹›ﬁﬂ‡·‚„‰ÂÊÁËÈÍÎÏÌÓÔ\uF8FFÒÚÛÙıˆ˜¯˘˙˚¸˝˛ˇ"},
      {"mac roman controls", LegacyEncoding::MacRoman, std::string("\x00\x1F\x7F", 3),
       std::string("\x00\x1F\x7F", 3)},
      // East Asian pages: bytes no page assigns alone are refused on both builds, although
      // one system or the other gives them a control or a private-use character.
      {"shift jis 80", LegacyEncoding::ShiftJis, "A\x80", std::nullopt},
      {"shift jis A0", LegacyEncoding::ShiftJis, "A\xA0", std::nullopt},
      {"shift jis FD", LegacyEncoding::ShiftJis, "A\xFD", std::nullopt},
      {"shift jis FF", LegacyEncoding::ShiftJis, "\xFF", std::nullopt},
      {"big5 80", LegacyEncoding::Big5, "A\x80", std::nullopt},
      {"big5 FF", LegacyEncoding::Big5, "A\xFF", std::nullopt},
      {"euc-kr 80", LegacyEncoding::EucKr, "\x80", std::nullopt},
      {"euc-kr FF", LegacyEncoding::EucKr, "A\xFF", std::nullopt},
      {"gbk FF", LegacyEncoding::Gbk, "A\xFF", std::nullopt},
      {"gbk euro", LegacyEncoding::Gbk, "A\x80", "A€"},
      // ASCII bytes are themselves, controls too (ICU's windows-31j would swap 1A, 1C and 7F).
      {"shift jis controls", LegacyEncoding::ShiftJis, "\x1A\x1C\x7F", "\x1A\x1C\x7F"},
      {"shift jis backslash and tilde", LegacyEncoding::ShiftJis, "\\~", "\\~"},
      // A lead byte takes the next byte whatever it is; the converter judges the pair.
      {"shift jis trail in ascii range", LegacyEncoding::ShiftJis, "\x81\x40x", "\u3000x"},
      {"shift jis mixed", LegacyEncoding::ShiftJis, "MS \x96\xBE\x92\xA9 \xB1", "MS 明朝 ｱ"},
      {"big5 bad trail byte", LegacyEncoding::Big5, "\xA4\x20", std::nullopt},
      {"euc-kr cut lead byte", LegacyEncoding::EucKr, "\xC7\xD1\xB1", std::nullopt},
      {"gbk cut lead byte", LegacyEncoding::Gbk, "a\xD6", std::nullopt},
  };
  for (const LegacyCase& c : cases) {
    std::vector<uint8_t> bytes = bytesOf(c.bytes);
    EXPECT_EQ(DecodeLegacy(c.encoding, bytes), c.utf8) << c.what;
  }
}

// Every one- and two-byte input of the East Asian pages, decoded or refused, hashed: both builds
// must give this digest. When one does not, print both builds' decodes and compare them.
TEST(TextTest, EastAsianPagesDecodeEveryShortInputAlikeInBothBuilds) {
  std::string all;
  auto add = [&](LegacyEncoding encoding, std::vector<uint8_t> bytes) {
    auto text = DecodeLegacy(encoding, bytes);
    all += text ? *text : std::string("\xFF");  // never UTF-8, so a refusal is told apart
    all += '\n';
  };
  for (LegacyEncoding encoding : {LegacyEncoding::ShiftJis, LegacyEncoding::Big5,
                                  LegacyEncoding::EucKr, LegacyEncoding::Gbk}) {
    for (int b = 0; b < 256; ++b) add(encoding, {static_cast<uint8_t>(b)});
    for (int lead = 0x80; lead < 256; ++lead)
      for (int trail = 0; trail < 256; ++trail)
        add(encoding, {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)});
  }
  std::string hex;
  for (uint8_t b : Sha256(all)) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  EXPECT_EQ(hex, "fe85314f83ab39d4528907416b50edb15527e2d2c18a5574b51d9603ecaa3302");
}

TEST(TextTest, NfkcFoldsCompatibilityForms) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xEF\xAC\x81", "fi"},              // U+FB01 ligature
      {"\xEF\xBC\xA1\xEF\xBD\x82", "Ab"},  // full-width letters
      {"\xE2\x91\xA0", "1"},               // circled digit
      {"e\xCC\x81", "\xC3\xA9"},           // e + combining acute composes
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Nfkc(in), out) << in;

  // ASCII text is its own NFKC form and is given back without the system: every ASCII
  // character alone and between letters must be what the system gives too.
  for (int c = 0; c < 0x80; ++c) {
    const std::string one(1, static_cast<char>(c));
    EXPECT_EQ(Nfkc(one), SystemNfkc(one)) << c;
    EXPECT_EQ(Nfkc("Q" + one + "z"), SystemNfkc("Q" + one + "z")) << c;
  }
}

TEST(TextTest, LowerCaseMapsEveryScriptAndIgnoresLocale) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Arial BOLD", "arial bold"},
      {"ÀÉÎÕÜ", "àéîõü"},
      {"ΣΟΦΊΑ", "σοφία"},
      {"ЖУРНАЛ", "журнал"},
      {"I", "i"},  // never the Turkish dotless i
      {"日本 123 ß", "日本 123 ß"},
      {"", ""},
      {"A\xC0\xC1Z", "a\uFFFD\uFFFDz"},  // ill-formed UTF-8 as the one decoder replaces it
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LowerCase(in), out) << in;

  // ASCII text is mapped without the system: it must give what the system gives, for every
  // ASCII character alone and between letters, and a text with one byte above ASCII still goes
  // to the system.
  for (int c = 0; c < 0x80; ++c) {
    const std::string one(1, static_cast<char>(c));
    EXPECT_EQ(LowerCase(one), SystemLowerCase(one)) << c;
    EXPECT_EQ(LowerCase("Q" + one + "z"), SystemLowerCase("Q" + one + "z")) << c;
  }
  EXPECT_EQ(LowerCase("C:\\WINDOWS\\Fonts\\ARIAL.TTF"), "c:\\windows\\fonts\\arial.ttf");
  EXPECT_EQ(LowerCase("ABC\xC3\x89"), "abc\xC3\xA9");
}

// File names as Windows compares them: both builds agree on which paths are one path.
TEST(TextTest, EqualIgnoringCaseMatchesFileNamesAsWindowsDoes) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"C:\\USERS\\ZO\xC3\x8B\\Morvanta Helper.exe", "c:\\users\\zo\xC3\xAB\\morvanta helper.EXE",
       true},
      {"\xCE\xA3\xCE\xB1", "\xCF\x83\xCE\x91", true},  // Greek capital and small sigma
      {"node.exe", "NODE.EXE", true},
      {"node.exe", "node.ex", false},
      {"a", "\xC3\xA0", false},  // accents are not letter case
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualIgnoringCase(c.a, c.b), c.equal) << c.a << " " << c.b;
}

}  // namespace
}  // namespace platform
