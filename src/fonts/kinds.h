// Recognising a font file from its first bytes and its name: which container the reader reads
// (Kind), or why a font file it recognises is not read (SkipReason). ReadFont calls kindOf once
// per file, before anything else is read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace fonts {

// A container the reader reads; its text is the face's "format" in the font list.
enum class Kind { Otf, Ttf, Ttc, Dfont };

// Why a file that is a font file yields no face; its text is what the scan records and logs.
enum class SkipReason { Woff, Type1, Bitmap, Unreadable };

constexpr std::string_view TextOf(Kind kind) {
  switch (kind) {
    case Kind::Otf:
      return "otf";
    case Kind::Ttf:
      return "ttf";
    case Kind::Ttc:
      return "ttc";
    case Kind::Dfont:
      return "dfont";
  }
  return {};
}

constexpr std::string_view TextOf(SkipReason reason) {
  switch (reason) {
    case SkipReason::Woff:
      return "woff";
    case SkipReason::Type1:
      return "type1";
    case SkipReason::Bitmap:
      return "bitmap";
    case SkipReason::Unreadable:
      return "unreadable";
  }
  return {};
}

// The sfnt version words of a table directory the reader accepts.
inline constexpr uint32_t kVersionTrueType = 0x00010000;
inline constexpr uint32_t kVersionTrue = 0x74727565;  // 'true'
inline constexpr uint32_t kVersionOtto = 0x4F54544F;  // 'OTTO'
bool IsSfntVersion(uint32_t version);

// At most one of kind and reason is set; neither for a file that is not a font file.
struct FileKind {
  std::optional<Kind> kind;          // a container the reader reads
  std::optional<SkipReason> reason;  // a font file that is not read
  bool recognised() const { return kind || reason; }
};

// head: the first 16 bytes of the file (fewer when it is shorter); name: the file's path.
FileKind kindOf(std::span<const uint8_t> head, std::string_view name);

// True when text begins "%!PS-AdobeFont" or "%!FontType1" (a plain-text Type 1 font).
bool type1Pattern(std::string_view text);

}  // namespace fonts
