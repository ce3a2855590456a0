// ASCII letter case, for the texts whose case rules are ASCII's alone: file name suffixes,
// Windows path prefixes, registry value names, JSON keys and the italic words of a style name.
// Bytes of 0x80 and above are never changed, so UTF-8 passes through untouched. Names of people
// and fonts use the Unicode mapping of text.h instead. Called wherever those texts are compared
// (the catalogue's paths and sources, the reader's kinds and styles, the handler, the messages).
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Whether a and b are the same text once ASCII letters are lower-cased.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace platform
