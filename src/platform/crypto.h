// SHA-256 and cryptographic random bytes: the program's own SHA-256 (sha256.h) and the kernel's
// getrandom(2) in the native build, BCrypt in the Windows build. The face ids of the font list
// hash with Sha256; the service draws its secrets from RandomBytes; the serving loop's start calls
// Sha256 once beside its first listing where the digest has a library to set up
// (kDigestSetsUp), so that it is set up before the face ids need it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<uint8_t, 32>;

// The SHA-256 digest of bytes.
Sha256Digest Sha256(std::string_view bytes);

// Whether the first Sha256 sets a library up (BCrypt's provider), a cost worth taking beside
// other work; the native build's digest has nothing to set up.
#ifdef _WIN32
inline constexpr bool kDigestSetsUp = true;
#else
inline constexpr bool kDigestSetsUp = false;
#endif

// Fills out from the system's cryptographic random source; false when the source fails (out is
// then not to be used).
bool RandomBytes(std::span<uint8_t> out);

}  // namespace platform
