// SHA-256 and random bytes through OpenSSL's libcrypto.
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace platform {

Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int size = 0;
  // EVP_Digest with the built-in SHA-256 cannot fail for in-memory input short of running out of
  // memory; the digest is then left zeroed rather than half written.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size())
    digest.fill(0);
  return digest;
}

bool RandomBytes(std::span<uint8_t> out) {
  while (!out.empty()) {
    int chunk = out.size() > INT_MAX ? INT_MAX : static_cast<int>(out.size());
    if (RAND_bytes(out.data(), chunk) != 1) return false;
    out = out.subspan(static_cast<size_t>(chunk));
  }
  return true;
}

}  // namespace platform
