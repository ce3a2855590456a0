// Unicode and legacy-text services: ICU in the native build, Win32 NLS in the Windows build, so
// both decode and fold text alike. Text inside the program is UTF-8; UTF-16 exists only at
// Windows calls. The UTF-8 decoder and the Mac Roman table are our own (utf8.h, text.cpp): what
// the two systems' converters disagree on is decided in portable code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace platform {

#ifdef _WIN32
// UTF-8 <-> the UTF-16 of Windows calls, as Utf16 and Utf8 convert (utf8.h).
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
#endif

// The legacy code pages that Macintosh name records use, named after the Windows code pages
// (10000, 932, 950, 949, 936).
enum class LegacyEncoding { MacRoman, ShiftJis, Big5, EucKr, Gbk };

// The bytes decoded to UTF-8, or none when they are not text of that code page. Mac Roman is
// decoded with Apple's table on both builds. For the East Asian pages, portable code first reads
// the bytes as characters: an ASCII byte is itself; a byte the page assigns alone (the half-width
// katakana A1..DF of Shift JIS, the euro sign 80 of GBK) is one character; a lead byte (81..9F
// and E0..FC in Shift JIS, 81..FE in the others) takes the next byte as its trail, and a lead
// byte at the end is an error; any other byte (80, A0 and FD..FF in Shift JIS, 80 and FF in Big5
// and EUC-KR, FF in GBK) is an error, although one system or the other would give it a control
// or a private-use character. The system's converter then maps the characters that are not
// ASCII, and refuses a pair its table does not hold; the two systems' tables agree on every pair
// (text_test.cpp checks every one- and two-byte input on both builds).
std::optional<std::string> DecodeLegacy(LegacyEncoding encoding, std::span<const uint8_t> bytes);

// NFKC normalisation.
std::string Nfkc(std::string_view utf8);

// Unicode lower-case mapping, character by character, independent of the user's locale.
std::string LowerCase(std::string_view utf8);

// Whether a and b are the same text when letter case is ignored, character by character and
// independent of the user's locale, as Windows compares file names (CompareStringOrdinal on
// Windows, ICU's simple case folding elsewhere).
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
