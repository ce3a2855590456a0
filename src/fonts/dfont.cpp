// The resource map is read once; every position inside it is then checked against those bytes,
// and only each resource's 4-byte length is read from the data area.
//
// The walk stops once limit resources are found: a map of a few kilobytes can list 65536 types
// of 65536 references each, and following all of them would take billions of reads for faces
// that would never be used.
#include "fonts/dfont.h"

#include <algorithm>
#include <string_view>

#include "fonts/bytes.h"

namespace fonts {

namespace {

// The resource header at the start of the file.
struct ResourceHeader {
  uint32_t dataOffset;  // where resource data begins
  uint32_t mapOffset;   // where the resource map begins
  // dataLength at 8: not read
  uint32_t mapLength;

  static constexpr size_t kSize = 16;
  static ResourceHeader at(const Bytes& b) { return {*b.u32(0), *b.u32(4), *b.u32(12)}; }
};

// Fields of the resource map, as positions inside the map.
struct ResourceMap {
  static constexpr size_t kMinHeader = 28;      // the file must hold this much of the map
  static constexpr size_t kMinLength = 30;      // a map stating less cannot hold a type list
  static constexpr size_t kTypeListAt = 24;     // uint16 offset of the type list from the map
  static constexpr size_t kTypeEntrySize = 8;   // type, uint16 count - 1, uint16 reference list
  static constexpr size_t kReferenceSize = 12;  // id, name offset, attributes, u24 data offset,
                                                // handle
};

}  // namespace

std::expected<std::vector<Resource>, std::string> dfontFaces(const FontFile& file, size_t limit) {
  auto head = file.read(0, ResourceHeader::kSize);
  if (!head) return std::unexpected(head.error());
  const ResourceHeader header = ResourceHeader::at(Bytes(*head));
  const int64_t size = file.size();
  if (size < int64_t{header.mapOffset} + int64_t{ResourceMap::kMinHeader} ||
      header.mapLength < ResourceMap::kMinLength) {
    return std::unexpected(std::string(ErrNotResource));
  }
  auto mapBytes =
      file.read(header.mapOffset, std::min<int64_t>(header.mapLength, size - header.mapOffset));
  if (!mapBytes) return std::unexpected(mapBytes.error());
  const Bytes map(*mapBytes);
  const std::string pastEnd(ErrPastEnd);

  auto typeList = map.u16(ResourceMap::kTypeListAt);
  if (!typeList) return std::unexpected(pastEnd);
  auto lastType = map.u16(*typeList);
  if (!lastType) return std::unexpected(pastEnd);

  std::vector<Resource> out;
  for (size_t t = 0; t <= *lastType && out.size() < limit; ++t) {
    const size_t e = *typeList + 2 + ResourceMap::kTypeEntrySize * t;
    auto type = map.sub(e, 4);
    // Entries only move further along, so once one is outside the map every later one is too.
    if (!type) break;
    if (!std::ranges::equal(type->span(), std::string_view("sfnt"),
                            [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); })) {
      continue;
    }
    auto lastResource = map.u16(e + 4);
    auto refList = map.u16(e + 6);
    if (!lastResource || !refList) return std::unexpected(pastEnd);
    for (size_t k = 0; k <= *lastResource && out.size() < limit; ++k) {
      const size_t r = size_t{*typeList} + *refList + ResourceMap::kReferenceSize * k;
      if (!map.has(r, 8)) return std::unexpected(pastEnd);
      const uint32_t dataAt = *map.u24(r + 5);
      const int64_t lengthAt = int64_t{header.dataOffset} + dataAt;
      auto length = file.read(lengthAt, 4);
      if (!length) return std::unexpected(length.error());
      out.push_back(Resource{lengthAt + 4, int64_t{*Bytes(*length).u32(0)}});
    }
  }
  return out;
}

}  // namespace fonts
