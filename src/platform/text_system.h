// The system's converter of one East Asian code page (ICU natively, MultiByteToWideChar on
// Windows). Called only by DecodeLegacy (text.cpp), which hands it whole characters, never an
// ASCII byte, so that the two systems' different handling of stray bytes and controls never
// shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/text.h"

namespace platform {

// bytes (one or more whole non-ASCII characters) as UTF-16, or none when the converter reports
// an error. encoding is never MacRoman.
std::optional<std::u16string> SystemDecode(LegacyEncoding encoding, std::span<const uint8_t> bytes);

}  // namespace platform
