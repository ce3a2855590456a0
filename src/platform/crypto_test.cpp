#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace platform {
namespace {

std::string hex(const Sha256Digest& digest) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Longer than one 64-byte block, so the padding spills into a second one.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Bytes that are not text pass through untouched.
      {std::string("\0\xff", 2),
       "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(Sha256(c.input)), c.digest) << c.input.size();
}

TEST(RandomBytes, FillsWithFreshBytes) {
  std::array<uint8_t, 32> a{}, b{};
  ASSERT_TRUE(RandomBytes(a));
  ASSERT_TRUE(RandomBytes(b));
  // Two draws of 256 bits agree, or stay all zero, only when the source is broken.
  EXPECT_NE(a, b);
  EXPECT_NE(a, (std::array<uint8_t, 32>{}));
  EXPECT_TRUE(RandomBytes(std::span<uint8_t>()));
}

// The system's source gives at most 32 MiB a call (getrandom(2)); a larger draw is filled to its
// last byte, not cut where one call stopped.
TEST(RandomBytes, FillsADrawLargerThanOneCallToItsEnd) {
  std::vector<uint8_t> bytes((size_t{32} << 20) + 64, 0);
  ASSERT_TRUE(RandomBytes(bytes));
  const std::span<const uint8_t> tail(bytes.end() - 64, bytes.end());
  EXPECT_NE(std::count(tail.begin(), tail.end(), uint8_t{0}), 64);
}

}  // namespace
}  // namespace platform
