// The one UTF-8 decoder of the program, shared by both builds: the text services, the JSON
// writer, the name cleaner and the family keys all read UTF-8 through it, so they agree on what
// is well formed. It is strict (no overlong forms, no surrogates, nothing above U+10FFFF) and
// leaves the handling of errors to the caller: DecodeUtf8At says how many bytes an ill-formed
// sequence covers, and each caller replaces or refuses them as its format needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// One step of decoding.
struct Utf8Char {
  char32_t code = kReplacementCharacter;  // the character, or U+FFFD when not valid
  size_t length = 1;                      // bytes covered, at least 1
  bool valid = false;                     // whether the bytes are one well-formed character
};

// The character that starts at text[at] (at < text.size()). An ill-formed sequence covers its
// maximal ill-formed prefix (the bytes one U+FFFD replaces under Unicode's recommended practice),
// so decoding goes on at the byte that broke it.
Utf8Char DecodeUtf8At(std::string_view text, size_t at);

// code as UTF-8, appended to out; surrogates and values above U+10FFFF append U+FFFD.
void AppendUtf8(std::string& out, char32_t code);

// UTF-8 <-> UTF-16, alike on both builds. Ill-formed input becomes U+FFFD: one for each maximal
// ill-formed prefix in UTF-8, one for each unpaired surrogate in UTF-16.
std::u16string Utf16(std::string_view utf8);
std::string Utf8(std::u16string_view utf16);

}  // namespace platform
