// Only numFonts and the offset table are read; the header's version and the version 2 signature
// fields say nothing the reader needs.
#include "fonts/collection.h"

#include <algorithm>
#include <optional>

#include "fonts/bytes.h"

namespace fonts {

namespace {

// The collection header, version 1 and 2 alike in the fields read.
struct TtcHeader {
  // ttcTag 'ttcf' at 0 (tested by kindOf), majorVersion/minorVersion at 4: not read
  uint32_t numFonts;  // number of fonts; the header is then followed by their offsets

  static constexpr int64_t kNumFontsAt = 8;         // uint32 numFonts
  static constexpr int64_t kTableDirectoryAt = 12;  // Offset32 tableDirectoryOffsets[numFonts]
  // The numFonts field on its own, as read from kNumFontsAt.
  static std::optional<TtcHeader> read(const Bytes& b) {
    return b.fixed<4>(0).transform([](const Fixed<4>& f) { return TtcHeader{f.u32<0>()}; });
  }
};

// One entry of tableDirectoryOffsets.
struct TableDirectoryOffset {
  uint32_t offset;  // from the start of the file

  static constexpr size_t kSize = 4;
  static std::optional<TableDirectoryOffset> read(const Bytes& b, size_t pos) {
    return b.fixed<kSize>(pos).transform(
        [](const Fixed<kSize>& f) { return TableDirectoryOffset{f.u32<0>()}; });
  }
};

}  // namespace

std::expected<std::vector<int64_t>, std::string> CollectionDirectories(const FontFile& file) {
  auto count = file.read(TtcHeader::kNumFontsAt, 4);
  if (!count) return std::unexpected(count.error());
  const std::optional<TtcHeader> header = TtcHeader::read(Bytes(*count));
  if (!header) return std::unexpected(std::string(kErrPastEnd));
  const uint32_t n = std::min(header->numFonts, kMaxFaces);
  auto offsets = file.read(TtcHeader::kTableDirectoryAt, int64_t{TableDirectoryOffset::kSize} * n);
  if (!offsets) return std::unexpected(offsets.error());
  const Bytes b(*offsets);
  std::vector<int64_t> out;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    auto entry = TableDirectoryOffset::read(b, TableDirectoryOffset::kSize * i);
    if (!entry) return std::unexpected(std::string(kErrPastEnd));
    out.push_back(int64_t{entry->offset});
  }
  return out;
}

}  // namespace fonts
