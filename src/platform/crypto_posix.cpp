// SHA-256 through OpenSSL's libcrypto; random bytes from the kernel's own generator.
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <memory>

namespace platform {

namespace {

// Fetching the algorithm is the costly step of a digest (a provider look-up each time), so it is
// fetched once and shared; an EVP_MD is safe to use from several threads.
const EVP_MD* sha256() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  // One context per thread, reused: a face id costs one short digest, and allocating a context
  // for each would cost more than the hashing.
  thread_local std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
  unsigned int size = 0;
  // This fails only when memory runs out; the digest is then left zeroed rather than half
  // written.
  if (!ctx || !sha256() || EVP_DigestInit_ex(ctx.get(), sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size())
    digest.fill(0);
  return digest;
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
