// Unicode and legacy-text services: ICU in the native build, Win32 NLS in the Windows build, so
// both decode and fold text alike. Text inside the program is UTF-8; UTF-16 exists only at
// Windows calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 <-> UTF-16. Invalid input becomes U+FFFD.
std::u16string Utf16(std::string_view utf8);
std::string Utf8(std::u16string_view utf16);
#ifdef _WIN32
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
#endif

// The legacy code pages that Macintosh name records use, named after the Windows code pages
// (10000, 932, 950, 949, 936) whose tables both builds use.
enum class LegacyEncoding { MacRoman, ShiftJis, Big5, EucKr, Gbk };

// The bytes decoded to UTF-8, or none when the decoder reports an error.
std::optional<std::string> DecodeLegacy(LegacyEncoding encoding, std::span<const uint8_t> bytes);

// NFKC normalisation.
std::string Nfkc(std::string_view utf8);

// Unicode lower-case mapping, character by character, independent of the user's locale.
std::string LowerCase(std::string_view utf8);

}  // namespace platform
