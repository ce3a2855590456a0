#include "platform/white_space.h"

#include <array>

namespace platform {
namespace {

struct SpaceRange {
  char32_t first, last;
  bool unicode, javaScript, ascii;
};

constexpr std::array<SpaceRange, 14> kSpaces = {{
    {0x0009, 0x0009, true, true, true},    // tab
    {0x000A, 0x000A, true, true, true},    // line feed
    {0x000B, 0x000B, true, true, false},   // vertical tab
    {0x000C, 0x000D, true, true, true},    // form feed, carriage return
    {0x0020, 0x0020, true, true, true},    // space
    {0x0085, 0x0085, true, false, false},  // next line
    {0x00A0, 0x00A0, true, true, false},   // no-break space
    {0x1680, 0x1680, true, true, false},   // Ogham space mark
    {0x2000, 0x200A, true, true, false},   // en quad .. hair space
    {0x2028, 0x2029, true, true, false},   // line and paragraph separators
    {0x202F, 0x202F, true, true, false},   // narrow no-break space
    {0x205F, 0x205F, true, true, false},   // medium mathematical space
    {0x3000, 0x3000, true, true, false},   // ideographic space
    {0xFEFF, 0xFEFF, false, true, false},  // zero width no-break space (byte order mark)
}};

}  // namespace

bool IsSpace(char32_t c, Spaces which) {
  for (const SpaceRange& r : kSpaces) {
    if (c < r.first || c > r.last) continue;
    switch (which) {
      case Spaces::Unicode:
        return r.unicode;
      case Spaces::JavaScript:
        return r.javaScript;
      case Spaces::Ascii:
        return r.ascii;
    }
  }
  return false;
}

}  // namespace platform
