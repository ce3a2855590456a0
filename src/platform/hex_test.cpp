// Hexadecimal digits both ways: each written digit reads back as its value, and nothing that is
// not a digit reads as one (the characters either side of each digit range included).
#include "platform/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(HexTest, WritesLowerCaseDigitsOfTheLowFourBits) {
  struct Case {
    unsigned value;
    char digit;
  } cases[] = {{0, '0'}, {9, '9'}, {10, 'a'}, {15, 'f'}, {0x10, '0'}, {0xAB, 'b'}, {~0u, 'f'}};
  for (const auto& c : cases) EXPECT_EQ(HexDigit(c.value), c.digit) << c.value;
}

TEST(HexTest, ReadsDigitsOfEitherCaseAndNothingElse) {
  struct Case {
    char c;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},  {'A', 10},
               {'F', 15}, {'/', -1}, {':', -1}, {'`', -1},  {'g', -1},
               {'@', -1}, {'G', -1}, {' ', -1}, {'\0', -1}, {'\xC3', -1}};
  for (const auto& c : cases) EXPECT_EQ(HexValue(c.c), c.value) << std::string(1, c.c);
  for (unsigned v = 0; v < 16; ++v) EXPECT_EQ(HexValue(HexDigit(v)), static_cast<int>(v));
}

}  // namespace
}  // namespace platform
