#include "fonts/record.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "fonts/bytes.h"
#include "fonts/directory_format.h"
#include "fonts/font_file.h"
#include "fonts/kinds.h"

namespace fonts {
namespace {

// The header a record keeps of 'post': version, italicAngle, underline position and thickness,
// isFixedPitch and the four memory hints. Written as version 3.0 it claims no glyph names.
constexpr int64_t kPostHeader = 32;
constexpr uint32_t kPostVersion3 = 0x00030000;
// 'head' must hold checkSumAdjustment (bytes 8..11) for the file to be adjusted.
constexpr size_t kHeadAdjustmentAt = 8;
constexpr int64_t kHeadAdjustmentEnd = kHeadAdjustmentAt + 4;
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
constexpr int64_t kHeaderBytes = TableDirectory::kSize;
constexpr int64_t kTableRecordBytes = TableRecord::kSize;

constexpr int64_t padded(int64_t n) {
  return (n + 3) & ~int64_t{3};
}

// One table bound for the record: where it lies in the font and how much of it is copied.
struct Part {
  std::string_view tag;
  int64_t from = 0;
  int64_t length = 0;
};

const Table* firstTable(const Face& face, std::string_view tag) {
  for (const Table& t : face.Tables)
    if (t.Tag == tag) return &t;
  return nullptr;
}

// The parts of the record in their order, or none when the face cannot have one.
std::optional<std::vector<Part>> partsOf(const Face& face) {
  if (face.Damaged) return std::nullopt;
  if (!IsSfntVersion(face.Version)) return std::nullopt;
  for (std::string_view tag : kRequiredTables)
    if (firstTable(face, tag) == nullptr) return std::nullopt;
  std::vector<Part> parts;
  for (std::string_view tag : kRecordTables) {
    const Table* t = firstTable(face, tag);
    if (t == nullptr) continue;
    // The directory came from a file; nothing in a Face guarantees sane numbers.
    if (t->Offset < 0 || t->Length < 0) return std::nullopt;
    int64_t length = t->Length;
    if (tag == "post") {
      if (length < kPostHeader) continue;
      length = kPostHeader;
    }
    parts.push_back({tag, t->Offset, length});
  }
  return parts;
}

// The sum of the data as big-endian 32-bit words; the data's length is a multiple of 4.
uint32_t checksum(const Bytes& data) {
  uint32_t sum = 0;
  for (size_t at = 0; auto word = data.fixed<4>(at); at += 4) sum += word->u32<0>();
  return sum;
}

// 'head''s checkSumAdjustment in the record at at, set to v.
void setAdjustment(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  FixedOutAt<kHeadAdjustmentEnd>(out, at)->u32<kHeadAdjustmentAt>(v);
}

// The record's exact size, or none when it would pass kMaxRecordBytes.
std::optional<int64_t> sizeOf(const std::vector<Part>& parts) {
  int64_t size = kHeaderBytes + kTableRecordBytes * static_cast<int64_t>(parts.size());
  for (const Part& p : parts) {
    // Checked part by part, so that no length, however large, can overflow the sum.
    if (p.length > kMaxRecordBytes) return std::nullopt;
    size += padded(p.length);
    if (size > kMaxRecordBytes) return std::nullopt;
  }
  return size;
}

std::expected<std::vector<uint8_t>, RecordRefusal> build(const Face& face,
                                                         const std::vector<Part>& parts,
                                                         int64_t size, const FontFile& file) {
  // The whole record in one buffer of its final size; padding is already zero.
  std::vector<uint8_t> out(static_cast<size_t>(size), 0);
  const int64_t n = static_cast<int64_t>(parts.size());
  int log2n = 0;
  while ((int64_t{2} << log2n) <= n) ++log2n;
  const int64_t searchRange = kTableRecordBytes << log2n;
  // size holds the header and every record (sizeOf counted them), so each FixedOutAt fits.
  TableDirectory{.sfntVersion = face.Version,
                 .numTables = static_cast<uint16_t>(n),
                 .searchRange = static_cast<uint16_t>(searchRange),
                 .entrySelector = static_cast<uint16_t>(log2n),
                 .rangeShift = static_cast<uint16_t>(kTableRecordBytes * n - searchRange)}
      .write(*FixedOutAt<TableDirectory::kSize>(out, 0));

  std::optional<size_t> headAt;
  size_t at = static_cast<size_t>(kHeaderBytes + kTableRecordBytes * n);
  for (size_t j = 0; j < parts.size(); ++j) {
    const Part& p = parts[j];
    auto bytes = file.read(p.from, p.length);
    if (!bytes) return std::unexpected(RecordRefusal::None);
    std::copy(bytes->begin(), bytes->end(), out.begin() + static_cast<ptrdiff_t>(at));
    // A kept 'post' is its whole 32-byte header (partsOf), so its version fits.
    if (p.tag == "post") FixedOutAt<4>(out, at)->u32<0>(kPostVersion3);
    // The adjustment counts as zero in head's own checksum and in the file's sum.
    if (p.tag == "head" && p.length >= kHeadAdjustmentEnd) {
      headAt = at;
      setAdjustment(out, at, 0);
    }
    const size_t laid = static_cast<size_t>(padded(p.length));
    TableRecord{.tableTag = std::string(p.tag),
                .checksum = checksum(Bytes(std::span<const uint8_t>(out).subspan(at, laid))),
                .offset = static_cast<uint32_t>(at),
                .length = static_cast<uint32_t>(p.length)}
        .write(*FixedOutAt<TableRecord::kSize>(
            out, static_cast<size_t>(kHeaderBytes) + TableRecord::kSize * j));
    at += laid;
  }
  if (headAt) setAdjustment(out, *headAt, kChecksumMagic - checksum(Bytes(out)));
  return out;
}

}  // namespace

std::expected<std::vector<uint8_t>, RecordRefusal> RecordOf(const Face& face) {
  // Every refusal that needs no file comes before the open.
  std::optional<std::vector<Part>> parts = partsOf(face);
  if (!parts) return std::unexpected(RecordRefusal::None);
  std::optional<int64_t> size = sizeOf(*parts);
  if (!size) return std::unexpected(RecordRefusal::TooLarge);
  auto file = openFont(face.Path);
  if (!file) return std::unexpected(RecordRefusal::None);
  return build(face, *parts, *size, *file);
}

std::expected<std::vector<uint8_t>, RecordRefusal> RecordOf(const Face& face,
                                                            const FontFile& file) {
  std::optional<std::vector<Part>> parts = partsOf(face);
  if (!parts) return std::unexpected(RecordRefusal::None);
  std::optional<int64_t> size = sizeOf(*parts);
  if (!size) return std::unexpected(RecordRefusal::TooLarge);
  return build(face, *parts, *size, file);
}

}  // namespace fonts
