// The text services must give the same answers in both builds (ICU natively, Win32 NLS on
// Windows), so these tests run unchanged in each.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  };
  for (const LegacyCase& c : cases) {
    std::vector<uint8_t> bytes = bytesOf(c.bytes);
    EXPECT_EQ(DecodeLegacy(c.encoding, bytes), c.utf8) << c.what;
  }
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
}

TEST(TextTest, LowerCaseMapsEveryScriptAndIgnoresLocale) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Arial BOLD", "arial bold"}, {"ÀÉÎÕÜ", "àéîõü"}, {"ΣΟΦΊΑ", "σοφία"},
      {"ЖУРНАЛ", "журнал"},         {"I", "i"},  // never the Turkish dotless i
      {"日本 123 ß", "日本 123 ß"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LowerCase(in), out) << in;
}

}  // namespace
}  // namespace platform
