#include <gtest/gtest.h>

#include <string>

#include "platform/crypto.h"
#include "platform/sha256.h"

namespace platform {
namespace {

// The program's own digest against the system's (BCrypt) on every length over several blocks,
// so the native build's face ids are the Windows build's.
TEST(PortableSha256, GivesTheSystemsDigests) {
  for (size_t size = 0; size <= 300; ++size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + size * 7 + 1);
    for (bool extensions : {false, true})
      EXPECT_EQ(PortableSha256(bytes, extensions), Sha256(bytes))
          << size << " bytes, extensions " << extensions;
  }
}

}  // namespace
}  // namespace platform
