// The portable half of the text services: Mac Roman from Apple's published mapping, and the
// byte structure of the East Asian code pages, read here so that both builds accept and refuse
// the same records (see DecodeLegacy in text.h).
#include <algorithm>
#include <array>

#include "platform/ascii.h"
#include "platform/text.h"
#include "platform/text_system.h"

namespace platform {
namespace {

// Mac OS Roman 0x80..0xFF as Apple publishes it (0x00..0x7F are ASCII). Windows' code page
// 10000 differs at 0xBD (U+2126 OHM SIGN for Apple's U+03A9 OMEGA) and has no 0xF0 (the Apple
// logo, U+F8FF in the private-use area).
constexpr std::array<char16_t, 128> kMacRoman = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

std::string macRoman(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) {
    if (b < 0x80)
      out.push_back(static_cast<char>(b));
    else
      AppendUtf8(out, kMacRoman[b - 0x80]);
  }
  return out;
}

enum class ByteRole { Single, Lead, Error };

// What a byte of 0x80 or above is in an East Asian code page, at the start of a character.
ByteRole roleOf(LegacyEncoding encoding, uint8_t b) {
  switch (encoding) {
    case LegacyEncoding::ShiftJis:
      if (b >= 0xA1 && b <= 0xDF) return ByteRole::Single;  // half-width katakana
      if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) return ByteRole::Lead;
      return ByteRole::Error;
    case LegacyEncoding::Gbk:
      if (b == 0x80) return ByteRole::Single;  // the euro sign
      [[fallthrough]];
    case LegacyEncoding::Big5:
    case LegacyEncoding::EucKr:
      return b >= 0x81 && b <= 0xFE ? ByteRole::Lead : ByteRole::Error;
    case LegacyEncoding::MacRoman:
      break;
  }
  return ByteRole::Error;
}

}  // namespace

std::optional<std::string> DecodeLegacy(LegacyEncoding encoding, std::span<const uint8_t> bytes) {
  if (encoding == LegacyEncoding::MacRoman) return macRoman(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] < 0x80) {
      out.push_back(static_cast<char>(bytes[i++]));
      continue;
    }
    // A run of whole characters that are not ASCII goes to the system's converter at once.
    const size_t start = i;
    while (i < bytes.size() && bytes[i] >= 0x80) {
      switch (roleOf(encoding, bytes[i])) {
        case ByteRole::Single:
          i += 1;
          break;
        case ByteRole::Lead:
          if (i + 1 >= bytes.size()) return std::nullopt;
          i += 2;  // the trail may be an ASCII byte; the converter judges the pair
          break;
        case ByteRole::Error:
          return std::nullopt;
      }
    }
    auto units = SystemDecode(encoding, bytes.subspan(start, i - start));
    if (!units) return std::nullopt;
    out += Utf8(*units);
  }
  return out;
}

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string Nfkc(std::string_view utf8) {
  // Every ASCII character is its own NFKC form, so ASCII text (most family names) never goes to
  // the system and back through UTF-16.
  if (isAscii(utf8)) return std::string(utf8);
  return SystemNfkc(utf8);
}

std::string LowerCase(std::string_view utf8) {
  // Most texts lower-cased are ASCII (paths, the words of makers); in ASCII both systems map
  // A..Z to a..z and nothing else, so those texts never go to the system and back through
  // UTF-16.
  if (isAscii(utf8)) return AsciiLowerCase(utf8);
  return SystemLowerCase(utf8);
}

}  // namespace platform
