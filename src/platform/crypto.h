// SHA-256 and cryptographic random bytes: OpenSSL's libcrypto and the kernel's getrandom(2) in
// the native build, BCrypt in the Windows build. The face ids of the font list hash with Sha256;
// the service draws its secrets from RandomBytes; the serving loop's start calls Sha256 once
// beside its first listing, so that the library is set up before the face ids need it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<uint8_t, 32>;

// The SHA-256 digest of bytes.
Sha256Digest Sha256(std::string_view bytes);

// Fills out from the system's cryptographic random source; false when the source fails (out is
// then not to be used).
bool RandomBytes(std::span<uint8_t> out);

}  // namespace platform
