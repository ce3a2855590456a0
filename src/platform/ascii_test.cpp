// ASCII case only: letters beyond ASCII, and the bytes of their UTF-8, are never touched.
#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(AsciiTest, FoldsAsciiLettersOnly) {
  EXPECT_EQ(AsciiLowerCase("Arial.TTF @[`{"), "arial.ttf @[`{");
  EXPECT_EQ(AsciiLowerCase("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // Été keeps its É
  EXPECT_TRUE(EqualIgnoringAsciiCase("Windows", "wINDOWS"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));  // É and é differ
  EXPECT_FALSE(EqualIgnoringAsciiCase("system", "systems"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("@", "`"));  // 0x40 and 0x60 are not letters
  EXPECT_TRUE(IsAsciiLetter('z') && IsAsciiLetter('A'));
  EXPECT_FALSE(IsAsciiLetter('@') || IsAsciiLetter('[') || IsAsciiLetter('\xC3'));
}

}  // namespace
}  // namespace platform
