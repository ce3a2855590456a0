#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hex.h"

namespace platform {
namespace {

std::string hex(const Sha256Digest& digest) {
  std::string out;
  for (uint8_t b : digest) {
    out += HexDigit(b >> 4);
    out += HexDigit(b);
  }
  return out;
}

// Bytes of every value in a pattern that differs with the length, so a word taken from the
// wrong place or in the wrong byte order changes the digest.
std::string bytesOf(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(i * 131 + size * 7 + 1);
  return out;
}

// Digests from another implementation (Python's hashlib) of bytesOf at the lengths where the
// padding changes: the end marker and the length in the same block or the next, and whole
// blocks. Both ways of computing (the processor's SHA instructions where it has them, and the
// plain rounds) must give each.
TEST(PortableSha256, BothWaysGiveTheDigestsAtThePaddingsEdges) {
  struct Case {
    size_t size;
    const char* digest;
  };
  const Case cases[] = {
      {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {1, "beead77994cf573341ec17b58bbf7eb34d2711c993c1d976b128b3188dc1829a"},
      {3, "1fdc258ec81fe15895bc8714e761dafb727273aae28260c69939e87fedef13bb"},
      {54, "c5f7d38e970ee8f095d17b120b8c598d1fe89b68b8dbcfd53f437935df0a103a"},
      {55, "14ade1e7f1c0601c2fb73cdd29203de3868c6928c7cc932eff0fc1f3b4e2811b"},
      {56, "a6ad776270f1535d676033483f8570757e472ba40c498fa9f12226612bc48898"},
      {57, "97d4a2f9f584ed7bc123922926d06ddb59629dd60d903045dd8b3d3bc4715dc9"},
      {63, "21ae171e41778b9c36b8652b0cceb794477c5d2fb6dd548212d41ae41e7abab8"},
      {64, "d042080804b7f9cbacf909fad714ac4541736ab2d9ef8e4f9035ef245655652f"},
      {65, "c56ab661b84c32badc2f366e17fb3b1bc1d89f03e3fba98152ca2202342d4c3d"},
      {119, "704d237f742cc4788ebcb2c42e2b51d40d4f92f384cb7b7205899399c9e9afae"},
      {120, "411b12fa1cf87e92bda0eb26c1b4476468f74fc3e1a3685564576410f8f0a26f"},
      {127, "e2e78727d362c7fa6c6420bbb924c5ca4bc16b96abdb6a1999d9263d83f4ef89"},
      {128, "dded51ecf97c8544705b7afcf009bbe59f0b486073c10fee20aa92c082aff2f5"},
      {129, "d1bb03c78aa250d4400b6f249cf861920616cc40bf3bf0428fff9aa33dc16a7d"},
      {191, "692511f092ca56bbb7da268b2dad53f822caf609c7c0ed6aa9723c28a334414a"},
      {192, "ef2a3f90f76e811f2b5a20cc649dba7b64cff14e0ed14c4e3b808777a1ca334c"},
      {1000, "93a739fde00255fcb85fc43548982c6faab191b6b24f3ad7327efbea5f9f6e7c"},
  };
  for (bool extensions : {false, true}) {
    if (extensions && !ShaExtensionsUsable()) continue;
    for (const Case& c : cases)
      EXPECT_EQ(hex(PortableSha256(bytesOf(c.size), extensions)), c.digest)
          << c.size << " bytes, extensions " << extensions;
  }
}

// The two ways agree on every length over several blocks, with each byte value among the inputs.
TEST(PortableSha256, TheInstructionsAndThePlainRoundsAgree) {
  if (!ShaExtensionsUsable()) GTEST_SKIP() << "this processor has no SHA instructions";
  for (size_t size = 0; size <= 300; ++size) {
    const std::string bytes = bytesOf(size);
    EXPECT_EQ(PortableSha256(bytes, true), PortableSha256(bytes, false)) << size;
  }
}

}  // namespace
}  // namespace platform
