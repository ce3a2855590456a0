#include "fonts/features.h"

#include <algorithm>
#include <set>
#include <utility>

#include "fonts/bytes.h"
#include "fonts/font_file.h"
#include "fonts/kinds.h"

namespace fonts {
namespace {

// Where a 'GSUB' or 'GPOS' header keeps its featureListOffset (after version, scriptListOffset).
constexpr int64_t kFeatureListOffsetAt = 6;
// A FeatureRecord: featureTag (4 bytes) and featureOffset (2).
constexpr int64_t kFeatureRecordBytes = 6;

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
  auto head = file.read(offset + kFeatureListOffsetAt, 2);
  if (!head) return false;
  auto listOffset = Bytes(*head).u16(0);
  if (!listOffset) return false;
  if (*listOffset == 0) return true;
  const int64_t list = offset + *listOffset;
  auto count = file.read(list, 2);
  if (!count) return false;
  auto featureCount = Bytes(*count).u16(0);
  if (!featureCount) return false;
  const int64_t n = std::min<int64_t>(*featureCount, MaxFeatureRecords);
  if (n == 0) return true;
  // The last record's featureOffset is not needed, so the read stops at its tag.
  auto records = file.read(list + 2, kFeatureRecordBytes * n - 2);
  if (!records) return false;
  const Bytes bytes(*records);
  for (int64_t i = 0; i < n; ++i) {
    std::optional<std::string> tag = bytes.latin1(static_cast<size_t>(kFeatureRecordBytes * i), 4);
    if (tag && isFeatureTag(*tag)) tags.insert(*std::move(tag));
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> FeaturesOf(const Face& face) {
  if (face.Damaged) return std::nullopt;
  if (!isSfntVersion(face.Version)) return std::nullopt;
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
