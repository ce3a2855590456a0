// The three white-space sets side by side, at exactly the characters where they differ and at
// the neighbours that none of them holds.
#include "platform/white_space.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

struct SpaceCase {
  char32_t c;
  bool unicode, javaScript, ascii;
};

TEST(WhiteSpaceTest, EachSetHoldsItsOwnCharacters) {
  const std::vector<SpaceCase> cases = {
      {0x09, true, true, true},
      {0x0A, true, true, true},
      {0x0B, true, true, false},
      {0x0C, true, true, true},
      {0x0D, true, true, true},
      {0x20, true, true, true},
      {0x85, true, false, false},
      {0xA0, true, true, false},
      {0x1680, true, true, false},
      {0x2000, true, true, false},
      {0x200A, true, true, false},
      {0x2028, true, true, false},
      {0x2029, true, true, false},
      {0x202F, true, true, false},
      {0x205F, true, true, false},
      {0x3000, true, true, false},
      {0xFEFF, false, true, false},
      // Neighbours and look-alikes in none of the sets.
      {0x08, false, false, false},
      {0x0E, false, false, false},
      {0x1F, false, false, false},
      {0x21, false, false, false},
      {0x200B, false, false, false},
      {0x180E, false, false, false},
      {0xFFFD, false, false, false},
  };
  for (const SpaceCase& c : cases) {
    EXPECT_EQ(IsSpace(c.c, Spaces::Unicode), c.unicode) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(IsSpace(c.c, Spaces::JavaScript), c.javaScript)
        << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(IsSpace(c.c, Spaces::Ascii), c.ascii) << std::hex << static_cast<uint32_t>(c.c);
  }
}

}  // namespace
}  // namespace platform
