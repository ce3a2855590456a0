// The resource map is read once; every position inside it is then checked against those bytes,
// and only each resource's 4-byte length is read from the data area.
//
// The walk stops once limit resources are found: a map of a few kilobytes can list 65536 types
// of 65536 references each, and following all of them would take billions of reads for faces
// that would never be used.
#include "fonts/dfont.h"

#include <algorithm>
#include <optional>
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
  static std::optional<ResourceHeader> read(const Bytes& b) {
    return b.fixed<kSize>(0).transform([](const Fixed<kSize>& f) {
      return ResourceHeader{f.u32<0>(), f.u32<4>(), f.u32<12>()};
    });
  }
};

// Sizes of the resource map, and where it keeps its type list.
struct ResourceMap {
  static constexpr size_t kMinHeader = 28;   // the file must hold this much of the map
  static constexpr size_t kMinLength = 30;   // a map stating less cannot hold a type list
  static constexpr size_t kTypeListAt = 24;  // uint16 offset of the type list from the map
};

// The head of the type list: how many types follow, less one.
struct TypeListHeader {
  uint16_t typeCountMinusOne;

  static constexpr size_t kSize = 2;
  static std::optional<TypeListHeader> read(const Bytes& b, size_t pos) {
    return b.fixed<kSize>(pos).transform(
        [](const Fixed<kSize>& f) { return TypeListHeader{f.u16<0>()}; });
  }
};

// One entry of the type list.
struct TypeEntry {
  // type at 0: four bytes, 'sfnt' for the faces read here (tested before the entry is read)
  uint16_t countMinusOne;        // references of this type, less one
  uint16_t referenceListOffset;  // from the type list's start

  static constexpr size_t kSize = 8;
  static std::optional<TypeEntry> read(const Bytes& b, size_t pos) {
    return b.fixed<kSize>(pos).transform([](const Fixed<kSize>& f) {
      return TypeEntry{f.u16<4>(), f.u16<6>()};
    });
  }
};

// One entry of a reference list; only the data offset is read.
struct ReferenceEntry {
  // resource ID at 0, name offset at 2, attributes at 4: not read
  uint32_t dataOffset;  // 24 bits, from the start of resource data
  // handle at 8: not read, and not required to be present

  static constexpr size_t kSize = 12;  // the stride between entries
  static constexpr size_t kRead = 8;   // the bytes an entry must have to be read
  static std::optional<ReferenceEntry> read(const Bytes& b, size_t pos) {
    return b.fixed<kRead>(pos).transform(
        [](const Fixed<kRead>& f) { return ReferenceEntry{f.u24<5>()}; });
  }
};

// The length word ahead of each resource's data.
struct ResourceLength {
  uint32_t length;

  static constexpr size_t kSize = 4;
  static std::optional<ResourceLength> read(const Bytes& b) {
    return b.fixed<kSize>(0).transform(
        [](const Fixed<kSize>& f) { return ResourceLength{f.u32<0>()}; });
  }
};

}  // namespace

std::expected<std::vector<Resource>, std::string> dfontFaces(const FontFile& file, size_t limit) {
  auto head = file.read(0, ResourceHeader::kSize);
  if (!head) return std::unexpected(head.error());
  const std::optional<ResourceHeader> header = ResourceHeader::read(Bytes(*head));
  const int64_t size = file.size();
  if (!header || size < int64_t{header->mapOffset} + int64_t{ResourceMap::kMinHeader} ||
      header->mapLength < ResourceMap::kMinLength) {
    return std::unexpected(std::string(kErrNotResource));
  }
  auto mapBytes =
      file.read(header->mapOffset, std::min<int64_t>(header->mapLength, size - header->mapOffset));
  if (!mapBytes) return std::unexpected(mapBytes.error());
  const Bytes map(*mapBytes);
  const std::string pastEnd(kErrPastEnd);

  auto typeList = map.u16(ResourceMap::kTypeListAt);
  if (!typeList) return std::unexpected(pastEnd);
  auto types = TypeListHeader::read(map, *typeList);
  if (!types) return std::unexpected(pastEnd);

  std::vector<Resource> out;
  for (size_t t = 0; t <= types->typeCountMinusOne && out.size() < limit; ++t) {
    const size_t e = *typeList + TypeListHeader::kSize + TypeEntry::kSize * t;
    auto type = map.sub(e, 4);
    // Entries only move further along, so once one is outside the map every later one is too.
    if (!type) break;
    if (!std::ranges::equal(type->span(), std::string_view("sfnt"),
                            [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); })) {
      continue;
    }
    // An 'sfnt' entry whose counts run past the map is a damaged map.
    auto entry = TypeEntry::read(map, e);
    if (!entry) return std::unexpected(pastEnd);
    for (size_t k = 0; k <= entry->countMinusOne && out.size() < limit; ++k) {
      const size_t r = size_t{*typeList} + entry->referenceListOffset + ReferenceEntry::kSize * k;
      auto reference = ReferenceEntry::read(map, r);
      if (!reference) return std::unexpected(pastEnd);
      const int64_t lengthAt = int64_t{header->dataOffset} + reference->dataOffset;
      auto lengthBytes = file.read(lengthAt, ResourceLength::kSize);
      if (!lengthBytes) return std::unexpected(lengthBytes.error());
      auto length = ResourceLength::read(Bytes(*lengthBytes));
      if (!length) return std::unexpected(pastEnd);
      out.push_back(Resource{lengthAt + 4, int64_t{length->length}});
    }
  }
  return out;
}

}  // namespace fonts
