// The system's converter of one East Asian code page (ICU natively, MultiByteToWideChar on
// Windows), and its NFKC and lower-case mapping. The converter is called only by DecodeLegacy
// (text.cpp), which hands it whole characters, never an ASCII byte, so that the two systems'
// different handling of stray bytes and controls never shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace platform {

// bytes (one or more whole non-ASCII characters) as UTF-16, or none when the converter reports
// an error. encoding is never MacRoman.
std::optional<std::u16string> SystemDecode(LegacyEncoding encoding, std::span<const uint8_t> bytes);

// The system's NFKC and lower-case mapping (Nfkc and LowerCase in text.h), for text that is not
// all ASCII.
std::string SystemNfkc(std::string_view utf8);
std::string SystemLowerCase(std::string_view utf8);

}  // namespace platform
