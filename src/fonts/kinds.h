// Recognising a font file from its first bytes and its name: which container the reader reads
// ("otf", "ttf", "ttc", "dfont"), or why a font file it recognises is not read ("woff", "type1",
// "bitmap"). ReadFont calls kindOf once per file, before anything else is read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fonts {

// The sfnt version words of a table directory the reader accepts.
inline constexpr uint32_t kVersionTrueType = 0x00010000;
inline constexpr uint32_t kVersionTrue = 0x74727565;  // 'true'
inline constexpr uint32_t kVersionOtto = 0x4F54544F;  // 'OTTO'
bool isSfntVersion(uint32_t version);

struct FileKind {
  std::string kind;         // a container the reader reads, or empty
  std::string reason;       // a font file that is not read, or empty
  bool recognised = false;  // when true, exactly one of kind and reason is set
};

// head: the first 16 bytes of the file (fewer when it is shorter); name: the file's path.
FileKind kindOf(std::span<const uint8_t> head, std::string_view name);

// True when text begins "%!PS-AdobeFont" or "%!FontType1" (a plain-text Type 1 font).
bool type1Pattern(std::string_view text);

}  // namespace fonts
