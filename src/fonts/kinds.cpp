// The tests run in a fixed order and the first that holds decides: magic numbers before file
// names, so an sfnt saved under a misleading name is still read.
#include "fonts/kinds.h"

#include "fonts/bytes.h"
#include "platform/ascii.h"

namespace fonts {

bool IsSfntVersion(uint32_t version) {
  return version == kVersionTrueType || version == kVersionTrue || version == kVersionOtto;
}

bool type1Pattern(std::string_view text) {
  return text.starts_with("%!PS-AdobeFont") || text.starts_with("%!FontType1");
}

namespace {

FileKind kind(Kind k) {
  return {k, std::nullopt};
}
FileKind reason(SkipReason r) {
  return {std::nullopt, r};
}

}  // namespace

FileKind kindOf(std::span<const uint8_t> head, std::string_view name) {
  // Only ASCII suffixes are tested, so lower-casing ASCII letters is the whole of it.
  const std::string lower = platform::AsciiLowerCase(name);
  if (auto first = Bytes(head).fixed<4>(0)) {
    const uint32_t magic = first->u32<0>();
    const size_t n = head.size() < 16 ? head.size() : 16;
    // Latin-1 bytes compared with ASCII prefixes: comparing the raw bytes is the same test.
    const std::string_view text(reinterpret_cast<const char*>(head.data()), n);
    if (IsSfntVersion(magic)) return kind(magic == kVersionOtto ? Kind::Otf : Kind::Ttf);
    if (magic == 0x74746366) return kind(Kind::Ttc);  // 'ttcf'
    if (magic == 0x774F4646 || magic == 0x774F4632)
      return reason(SkipReason::Woff);                                         // 'wOFF', 'wOF2'
    if (head[0] == 0x80 && head[1] == 0x01) return reason(SkipReason::Type1);  // PFB segment
    if (type1Pattern(text)) return reason(SkipReason::Type1);
    if (magic == 0x01666370) return reason(SkipReason::Bitmap);            // PCF: 0x01 'f' 'c' 'p'
    if (text.starts_with("STARTFONT")) return reason(SkipReason::Bitmap);  // BDF
    if (head[0] == 0x1F && head[1] == 0x8B &&
        (lower.ends_with(".pcf.gz") || lower.ends_with(".bdf.gz"))) {
      return reason(SkipReason::Bitmap);
    }
    if (text.starts_with("MZ") && lower.ends_with(".fon")) return reason(SkipReason::Bitmap);
  }
  if (lower.ends_with(".dfont")) return kind(Kind::Dfont);
  return {};
}

}  // namespace fonts
