// SHA-256 computed by the program itself, a block at a time, with no library and nothing to set
// up: the native build's Sha256 (crypto_posix.cpp) is this, so the program does not map and
// relocate a cryptographic library at every start for the face ids' one short digest each. The
// Windows build keeps the system's (BCrypt); its tests hold the two to the same digests.
#pragma once

#include <string_view>

#include "platform/crypto.h"

namespace platform {

// The SHA-256 digest of bytes, by the processor's SHA instructions where it has them.
Sha256Digest PortableSha256(std::string_view bytes);
// The same, with extensions false by the plain rounds alone (the tests hold the two together).
Sha256Digest PortableSha256(std::string_view bytes, bool extensions);
// Whether this processor and build have the SHA instructions the digest uses.
bool ShaExtensionsUsable();

}  // namespace platform
