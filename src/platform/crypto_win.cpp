// SHA-256 and random bytes through BCrypt (CNG), the system's own cryptography.
#include "platform/crypto.h"

// windows.h first: bcrypt.h relies on its types.
#include <windows.h>

#include <bcrypt.h>

#include <climits>

namespace platform {
namespace {

// An algorithm provider, closed on every way out.
class Provider {
 public:
  explicit Provider(LPCWSTR algorithm) {
    if (BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, 0) < 0) handle_ = nullptr;
  }
  ~Provider() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class Hash {
 public:
  explicit Hash(BCRYPT_ALG_HANDLE algorithm) {
    if (BCryptCreateHash(algorithm, &handle_, nullptr, 0, nullptr, 0, 0) < 0) handle_ = nullptr;
  }
  ~Hash() {
    if (handle_) BCryptDestroyHash(handle_);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  BCRYPT_HASH_HANDLE get() const { return handle_; }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  // Opening a provider is the costly step; one, opened on first use, serves every thread.
  static const Provider provider(BCRYPT_SHA256_ALGORITHM);
  if (!provider.get()) return digest;
  Hash hash(provider.get());
  if (!hash.get()) return digest;
  auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
  size_t left = bytes.size();
  while (left > 0) {
    ULONG chunk = left > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(left);
    if (BCryptHashData(hash.get(), data, chunk, 0) < 0) return Sha256Digest{};
    data += chunk;
    left -= chunk;
  }
  if (BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0) < 0)
    return Sha256Digest{};
  return digest;
}

bool RandomBytes(std::span<uint8_t> out) {
  while (!out.empty()) {
    ULONG chunk = out.size() > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(out.size());
    if (BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
      return false;
    out = out.subspan(chunk);
  }
  return true;
}

}  // namespace platform
