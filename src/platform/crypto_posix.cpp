// SHA-256 computed by the program itself (sha256.h); random bytes from the kernel's own
// generator.
#include <sys/random.h>

#include <cerrno>

#include "platform/crypto.h"
#include "platform/sha256.h"

namespace platform {

Sha256Digest Sha256(std::string_view bytes) {
  return PortableSha256(bytes);
}

bool RandomBytes(std::span<uint8_t> out) {
  // getrandom(2) is the system's cryptographic generator itself: libcrypto's would first set up
  // a generator of its own from it, about 0.7 ms at the first call. It waits only until the
  // kernel's pool is first seeded after boot, and a call gives at most 32 MiB.
  while (!out.empty()) {
    const ssize_t n = ::getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out = out.subspan(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace platform
