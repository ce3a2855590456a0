// SHA-256 and random bytes through BCrypt (CNG), the system's own cryptography.
#include "platform/crypto.h"

// windows.h first: bcrypt.h relies on its types.
#include <windows.h>

#include <bcrypt.h>

#include <climits>

#include "platform/win_handle.h"

namespace platform {
namespace {

// An algorithm provider: BCryptCloseAlgorithmProvider.
struct ProviderKind {
  using Handle = BCRYPT_ALG_HANDLE;
  static Handle none() { return nullptr; }
  static void close(Handle h) { BCryptCloseAlgorithmProvider(h, 0); }
};
using Provider = WinOwned<ProviderKind>;

// A hash object: BCryptDestroyHash.
struct HashKind {
  using Handle = BCRYPT_HASH_HANDLE;
  static Handle none() { return nullptr; }
  static void close(Handle h) { BCryptDestroyHash(h); }
};
using Hash = WinOwned<HashKind>;

// The provider of algorithm, or none when it cannot be opened.
Provider providerOf(LPCWSTR algorithm) {
  Provider provider;
  // A failed call owns nothing, whatever it left in the handle.
  if (BCryptOpenAlgorithmProvider(provider.out(), algorithm, nullptr, 0) < 0) provider.release();
  return provider;
}

}  // namespace

Sha256Digest Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  // Opening a provider is the costly step; one, opened on first use, serves every thread.
  static const Provider provider = providerOf(BCRYPT_SHA256_ALGORITHM);
  if (!provider) return digest;
  Hash hash;
  if (BCryptCreateHash(provider.get(), hash.out(), nullptr, 0, nullptr, 0, 0) < 0) {
    hash.release();
    return digest;
  }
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
