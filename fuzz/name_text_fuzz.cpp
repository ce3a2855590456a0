// libFuzzer target for the two routes of name text: whatever the bytes of a record, the direct
// UTF-16BE decoder gives exactly what the general converter gives, a Macintosh Roman record gives
// exactly what the code page gives, the cleaner's ASCII shortcut agrees with the character rule
// it stands for, and lower-casing and NFKC agree with the system's. Name strings are at most 65535
// bytes (a 16-bit length); run it with -max_len=65535 -len_control=0 to reach that.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "fonts/names.h"
#include "platform/text.h"
#include "platform/text_system.h"
#include "platform/utf8.h"
#include "platform/white_space.h"

namespace {

// The cleaning rule character by character through the one UTF-8 decoder, as the cleaner did
// before it judged ASCII bytes itself.
std::optional<std::string> cleanByCharacters(const std::string& s) {
  std::string out;
  bool pending = false;
  for (size_t i = 0; i < s.size();) {
    const platform::Utf8Char ch = platform::DecodeUtf8At(s, i);
    const bool separator = ch.valid && (ch.code <= 0x1F || ch.code == 0x7F ||
                                        platform::IsSpace(ch.code, platform::Spaces::JavaScript));
    if (separator) {
      pending = true;
    } else {
      if (pending && !out.empty()) out.push_back(' ');
      pending = false;
      out.append(s, i, ch.length);
    }
    i += ch.length;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (fonts::Utf16Be(bytes) != fonts::Utf16BeByConverter(bytes)) std::abort();
  const fonts::NameRecord roman{fonts::kPlatformMacintosh, 0, 0, 1, bytes};
  if (fonts::TextOf(roman) != platform::DecodeLegacy(platform::LegacyEncoding::MacRoman, bytes))
    std::abort();
  const std::string raw(bytes.begin(), bytes.end());
  if (fonts::CleanName(raw) != cleanByCharacters(raw)) std::abort();
  if (platform::LowerCase(raw) != platform::SystemLowerCase(raw)) std::abort();
  if (platform::Nfkc(raw) != platform::SystemNfkc(raw)) std::abort();
  return 0;
}
