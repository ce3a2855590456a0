// Only numFonts and the offset table are read; the header's version and the version 2 signature
// fields say nothing the reader needs.
#include "fonts/collection.h"

#include <algorithm>

#include "fonts/bytes.h"

namespace fonts {

namespace {

// The collection header, version 1 and 2 alike in the fields read.
struct TtcHeader {
  // ttcTag 'ttcf' at 0 (tested by kindOf), majorVersion/minorVersion at 4: not read
  static constexpr int64_t kNumFontsAt = 8;         // uint32 numFonts
  static constexpr int64_t kTableDirectoryAt = 12;  // Offset32 tableDirectoryOffsets[numFonts]
};

}  // namespace

std::expected<std::vector<int64_t>, std::string> collectionDirectories(const FontFile& file) {
  auto count = file.read(TtcHeader::kNumFontsAt, 4);
  if (!count) return std::unexpected(count.error());
  const uint32_t numFonts = *Bytes(*count).u32(0);
  const uint32_t n = std::min(numFonts, kMaxFaces);
  auto offsets = file.read(TtcHeader::kTableDirectoryAt, int64_t{4} * n);
  if (!offsets) return std::unexpected(offsets.error());
  const Bytes b(*offsets);
  std::vector<int64_t> out;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(int64_t{*b.u32(size_t{4} * i)});
  return out;
}

}  // namespace fonts
