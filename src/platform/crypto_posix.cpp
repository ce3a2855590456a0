// SHA-256 and random bytes through OpenSSL's libcrypto.
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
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
  while (!out.empty()) {
    int chunk = out.size() > INT_MAX ? INT_MAX : static_cast<int>(out.size());
    if (RAND_bytes(out.data(), chunk) != 1) return false;
    out = out.subspan(static_cast<size_t>(chunk));
  }
  return true;
}

}  // namespace platform
