// The decoder against the table of well-formed UTF-8: every boundary of each length, and each
// way a sequence can be ill-formed, with the number of bytes one replacement covers.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// bytes is a std::string built from a literal, so it ends at the first zero byte; the row for NUL
// therefore uses the count constructor to hold one.
struct DecodeCase {
  const char* what;
  std::string bytes;
  char32_t code;  // U+FFFD for ill-formed input
  size_t length;
  bool valid;
};

// Each row is decoded from offset 0. For "\xE2\x82z" the z fails the range check at k = 2, so the
// length is 2 and decoding would go on at the z; for "\xE0\x80\xA0" the second byte is below A0,
// so just the lead is covered.
TEST(Utf8Test, DecodesWellFormedAndBoundsIllFormedSequences) {
  const std::vector<DecodeCase> cases = {
      {"nul", std::string(1, '\0'), 0, 1, true},
      {"ascii", "A", 'A', 1, true},
      {"two-byte lowest", "\xC2\x80", 0x80, 2, true},
      {"two-byte highest", "\xDF\xBF", 0x7FF, 2, true},
      {"three-byte lowest", "\xE0\xA0\x80", 0x800, 3, true},
      {"before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
      {"after the surrogates", "\xEE\x80\x80", 0xE000, 3, true},
      {"replacement character itself", "\xEF\xBF\xBD", 0xFFFD, 3, true},
      {"four-byte lowest", "\xF0\x90\x80\x80", 0x10000, 4, true},
      {"highest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      // Overlong forms: C0 and C1 never start a character; E0 and F0 need a high second byte.
      {"overlong nul", "\xC0\x80", 0xFFFD, 1, false},
      {"overlong slash", "\xC0\xAF", 0xFFFD, 1, false},
      {"overlong space C1", "\xC1\xA0", 0xFFFD, 1, false},
      {"overlong three-byte", "\xE0\x80\xA0", 0xFFFD, 1, false},
      {"overlong four-byte", "\xF0\x80\x80\xA0", 0xFFFD, 1, false},
      {"surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
      {"F5 lead", "\xF5\x80\x80\x80", 0xFFFD, 1, false},
      {"FF", "\xFF", 0xFFFD, 1, false},
      {"lone continuation", "\x80z", 0xFFFD, 1, false},
      // Cut or broken later bytes: the replacement covers the good prefix.
      {"cut after lead", "\xE2", 0xFFFD, 1, false},
      {"cut after two of three", "\xE2\x82", 0xFFFD, 2, false},
      {"cut after three of four", "\xF0\x9F\x98", 0xFFFD, 3, false},
      {"third byte not continuation", "\xE2\x82z", 0xFFFD, 2, false},
      {"second byte ascii", "\xC3z", 0xFFFD, 1, false},
  };
  for (const DecodeCase& c : cases) {
    const Utf8Char got = DecodeUtf8At(c.bytes, 0);
    EXPECT_EQ(got.code, c.code) << c.what;
    // Callers such as Utf16 advance by this length, so a wrong one would skip good bytes or change
    // the number of replacements.
    EXPECT_EQ(got.length, c.length) << c.what;
    EXPECT_EQ(got.valid, c.valid) << c.what;
  }
}

TEST(Utf8Test, DecodesAtAnOffsetWithoutReadingPastTheEnd) {
  const std::string text = "ab\xC3\xA9";
  // The view ends after C3 while A9 still follows in the string behind it. A decoder that looked
  // past text.size() would find a valid character here instead of a cut one.
  const Utf8Char got = DecodeUtf8At(std::string_view(text).substr(0, 3), 2);
  EXPECT_FALSE(got.valid);
  EXPECT_EQ(got.length, 1u);
  EXPECT_EQ(DecodeUtf8At(text, 2).code, 0xE9u);
}

TEST(Utf8Test, EncodesEachLengthAndRefusesWhatIsNoCharacter) {
  // These codes sit on both sides of each change of length (7F/80, 7FF/800, FFFF/10000) and of the
  // surrogate gap, so a shifted limit in AppendUtf8 breaks the round trip.
  for (char32_t code :
       {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string out;
    AppendUtf8(out, code);
    const Utf8Char back = DecodeUtf8At(out, 0);
    EXPECT_TRUE(back.valid) << std::hex << static_cast<uint32_t>(code);
    EXPECT_EQ(back.code, code);
    EXPECT_EQ(back.length, out.size());
  }
  // The first and last surrogate and the first value past U+10FFFF.
  for (char32_t code : {0xD800u, 0xDFFFu, 0x110000u}) {
    std::string out;
    AppendUtf8(out, code);
    EXPECT_EQ(out, kReplacementUtf8) << std::hex << static_cast<uint32_t>(code);
  }
}

// The number of U+FFFD follows the lengths DecodeUtf8At gives: ED A0 80 makes three, since A0 is
// refused after ED and then A0 and 80 each stand alone, while the cut F0 9F 98 makes one.
TEST(Utf8Test, Utf16ReplacesEachIllFormedPrefixOnce) {
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"a\xC0\xAF"
       "b",
       u"a\uFFFD\uFFFDb"},
      {"\xE2\x82z", u"\uFFFDz"},
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Utf16(in), out) << in;
  // The pair joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(Utf8(std::u16string{char16_t{0xD83D}, char16_t{0xDE00}}), "\xF0\x9F\x98\x80");
  // A high surrogate with no low one after it is replaced alone; the x is kept.
  EXPECT_EQ(Utf8(std::u16string{char16_t{0xD83D}, u'x'}), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace platform
