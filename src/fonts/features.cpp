#include "fonts/features.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "fonts/bytes.h"
#include "fonts/font_file.h"
#include "fonts/kinds.h"

namespace fonts {
namespace {

// The one field of a 'GSUB' or 'GPOS' header that is read.
struct LayoutHeader {
  // majorVersion, minorVersion, scriptListOffset at 0..5: not read
  uint16_t featureListOffset;  // from the table's start; 0 for none

  static constexpr int64_t kFeatureListOffsetAt = 6;
  static constexpr size_t kSize = 2;  // read from kFeatureListOffsetAt on
  static std::optional<LayoutHeader> read(const Bytes& b) {
    return b.fixed<kSize>(0).transform(
        [](const Fixed<kSize>& f) { return LayoutHeader{f.u16<0>()}; });
  }
};

// The head of a FeatureList.
struct FeatureListHeader {
  uint16_t featureCount;  // FeatureRecords that follow

  static constexpr size_t kSize = 2;
  static std::optional<FeatureListHeader> read(const Bytes& b) {
    return b.fixed<kSize>(0).transform(
        [](const Fixed<kSize>& f) { return FeatureListHeader{f.u16<0>()}; });
  }
};

// One FeatureRecord; only its tag is read.
struct FeatureRecord {
  std::string featureTag;  // four bytes as Latin-1 text
  // featureOffset at 4: not read

  static constexpr int64_t kSize = 6;  // the stride between records
  static constexpr size_t kRead = 4;   // the bytes a record must have to be read
  static std::optional<FeatureRecord> read(const Bytes& b, size_t pos) {
    return b.fixed<kRead>(pos).transform(
        [](const Fixed<kRead>& f) { return FeatureRecord{Latin1Of(f.bytes<0, 4>())}; });
  }
};

bool isTagByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

// Whether the Latin-1 text of a tag is four ASCII letters, digits or spaces. A byte above 0x7F
// turns into two UTF-8 bytes, so it fails on length or on the byte test.
bool isFeatureTag(const std::string& tag) {
  if (tag.size() != 4) return false;
  for (char c : tag)
    if (!isTagByte(c)) return false;
  return true;
}

// Adds the tags of the feature list of the table at offset; false when a read fails.
bool addTags(const FontFile& file, int64_t offset, std::set<std::string>& tags) {
  auto head = file.read(offset + LayoutHeader::kFeatureListOffsetAt, LayoutHeader::kSize);
  if (!head) return false;
  const std::optional<LayoutHeader> header = LayoutHeader::read(Bytes(*head));
  if (!header) return false;
  if (header->featureListOffset == 0) return true;
  const int64_t list = offset + header->featureListOffset;
  auto count = file.read(list, FeatureListHeader::kSize);
  if (!count) return false;
  const std::optional<FeatureListHeader> listHeader = FeatureListHeader::read(Bytes(*count));
  if (!listHeader) return false;
  const int64_t n = std::min<int64_t>(listHeader->featureCount, kMaxFeatureRecords);
  if (n == 0) return true;
  // The last record's featureOffset is not needed, so the read stops at its tag.
  auto records = file.read(list + static_cast<int64_t>(FeatureListHeader::kSize),
                           FeatureRecord::kSize * (n - 1) + int64_t{FeatureRecord::kRead});
  if (!records) return false;
  const Bytes bytes(*records);
  for (int64_t i = 0; i < n; ++i) {
    auto record = FeatureRecord::read(bytes, static_cast<size_t>(FeatureRecord::kSize * i));
    if (record && isFeatureTag(record->featureTag)) tags.insert(std::move(record->featureTag));
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> FeaturesOf(const Face& face) {
  if (face.Damaged) return std::nullopt;
  if (!IsSfntVersion(face.Version)) return std::nullopt;
  auto file = openFont(face.Path);
  if (!file) return std::nullopt;
  // std::string orders by unsigned bytes, which is the order the pages get.
  std::set<std::string> tags;
  for (const Table& t : face.Tables) {
    if (t.Tag != "GSUB" && t.Tag != "GPOS") continue;
    // Reads are bounded by the file, not by the table's stated Length.
    if (!addTags(*file, t.Offset, tags)) return std::nullopt;
  }
  return std::vector<std::string>(tags.begin(), tags.end());
}

}  // namespace fonts
