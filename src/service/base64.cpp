/*
 * Turns bytes into padded Base64 and back, both ways through a 24-bit group that holds three bytes
 * or four 6-bit digits. The decoding table is computed from the encoding alphabet at compile time,
 * so the two cannot disagree. Decoding is strict and gives no partial result: the first fault
 * returns none.
 */
#include "service/base64.h"

#include <array>

namespace service {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character, or -1 outside the alphabet.
constexpr std::array<int8_t, 256> kValues = [] {
  std::array<int8_t, 256> values{};
  // Zero is the value of "A", so characters outside the alphabet need a mark of their own.
  values.fill(-1);
  for (size_t i = 0; i < kAlphabet.size(); ++i)
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return values;
}();

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out.push_back(kAlphabet[v >> 18 & 63]);
    out.push_back(kAlphabet[v >> 12 & 63]);
    out.push_back(kAlphabet[v >> 6 & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One left-over byte fills two digits: "f" is 0x66, v is 0x660000, the digits are 25 and 32,
    // giving "Zg==".
    uint32_t v = uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[v >> 18 & 63]);
    out.push_back(kAlphabet[v >> 12 & 63]);
    out.push_back(rest == 2 ? kAlphabet[v >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool lastQuad = i + 4 == text.size();
    size_t padding = 0;
    // Padding is recognised in the last group alone; any other "=" reaches the table, finds -1 and
    // is refused.
    if (lastQuad) {
      if (text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    }
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j) {
      // Padded places count as zero digits, which keeps v at 24 bits for the check below: "Zh=="
      // leaves 0x1000 in the low 16 bits and is refused.
      int8_t digit = 0;
      if (j < 4 - padding) {
        digit = kValues[static_cast<unsigned char>(text[i + j])];
        if (digit < 0) return std::nullopt;
      }
      v = v << 6 | static_cast<uint32_t>(digit);
    }
    // Bits that the padding drops must be zero, so every byte string has one text.
    if ((padding == 1 && (v & 0xFF) != 0) || (padding == 2 && (v & 0xFFFF) != 0))
      return std::nullopt;
    out.push_back(static_cast<char>(v >> 16));
    if (padding < 2) out.push_back(static_cast<char>(v >> 8 & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(v & 0xFF));
  }
  return out;
}

}  // namespace service
