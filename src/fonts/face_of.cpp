// Only the few fields a font list shows are read, each with the fallback the rest of the program
// can rely on (a weight in 1..1000, -1 for an unknown fsType), so a damaged or minimal face is
// described like any other.
#include "fonts/face_of.h"

#include <algorithm>
#include <optional>

#include "fonts/bytes.h"
#include "fonts/directory.h"
#include "fonts/maker.h"
#include "fonts/names.h"
#include "platform/ascii.h"

namespace fonts {

namespace {

// The fields of 'OS/2' that are read (all versions share these positions). Old and damaged
// fonts carry short tables, so each field is there or not on its own.
struct Os2Fields {
  std::optional<uint16_t> usWeightClass;  // 1..1000 when sane
  std::optional<uint16_t> fsType;         // embedding permissions
  std::optional<Bytes> achVendID;         // Tag: four bytes, the vendor's code
  std::optional<uint16_t> fsSelection;    // bit 0 ITALIC

  static constexpr int64_t kRead = 64;  // bytes read at most: up to fsSelection
  static Os2Fields read(const Bytes& b) { return {b.u16(4), b.u16(8), b.sub(58, 4), b.u16(62)}; }
};

// The one field of 'head' that is read.
struct HeadFields {
  uint16_t macStyle;  // bit 1 Italic

  static constexpr int64_t kMacStyleAt = 44;
  static constexpr size_t kSize = 2;  // read from kMacStyleAt on
  static std::optional<HeadFields> read(const Bytes& b) {
    return b.fixed<kSize>(0).transform(
        [](const Fixed<kSize>& f) { return HeadFields{f.u16<0>()}; });
  }
};

constexpr int64_t kDefaultWeight = 400;

// How far apart 'OS/2' and 'head' may lie to be read with one read: copying a few KiB more
// costs far less than a second system call.
constexpr int64_t kNearTables = 16 * 1024;

// The first entry tagged tag that lies wholly within end; entries running past it are passed
// over so that a later good copy of the table can still be used.
const Table* lookup(const std::vector<Table>& tables, std::string_view tag, int64_t end) {
  for (const Table& t : tables) {
    if (t.Tag == tag && t.Offset + t.Length <= end) return &t;
  }
  return nullptr;
}

std::string vendorCode(const std::optional<Bytes>& raw) {
  if (!raw) return {};
  std::string text;
  for (uint8_t c : raw->span()) {
    // Bytes of 0x80 and above would be two UTF-8 bytes each and could never match the pattern.
    if (c >= 0x80) return {};
    text.push_back(c == 0 ? ' ' : static_cast<char>(c));
  }
  if (!vendorPattern(text)) return {};
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// What a face takes from 'OS/2' and 'head'. The vendor code is copied out of the 'OS/2' bytes
// before 'head' is read, since a later read may move the file's window under them.
struct Os2AndHead {
  std::optional<uint16_t> usWeightClass, fsType, fsSelection;
  std::string vendor;
  uint16_t macStyle = 0;
};

std::expected<Os2AndHead, std::string> os2AndHeadOf(const FontFile& file,
                                                    const std::vector<Table>& tables, int64_t end) {
  // The bytes of 'OS/2' and 'head' that are used. When no window holds them yet but they lie
  // close together, one read covers both (in most fonts they follow the directory, which the
  // directory's window already covers).
  const Table* os2 = lookup(tables, "OS/2", end);
  const Table* head = lookup(tables, "head", end);
  if (head && head->Length < HeadFields::kMacStyleAt + int64_t{HeadFields::kSize}) head = nullptr;
  struct Want {
    int64_t at = 0, count = 0;
  };
  std::optional<Want> os2Want, headWant;
  if (os2) os2Want = Want{os2->Offset, std::min(os2->Length, Os2Fields::kRead)};
  if (head) headWant = Want{head->Offset + HeadFields::kMacStyleAt, int64_t{HeadFields::kSize}};
  if (file.reading() == Reading::Windowed && os2Want && headWant &&
      !file.holds(os2Want->at, os2Want->count) && !file.holds(headWant->at, headWant->count)) {
    const int64_t from = std::min(os2Want->at, headWant->at);
    const int64_t to = std::max(os2Want->at + os2Want->count, headWant->at + headWant->count);
    // A failure here is no answer yet: the reads below ask again and fail or succeed as they
    // would have alone.
    if (to - from <= kNearTables) (void)file.view(from, to - from);
  }

  std::span<const uint8_t> os2Data;
  if (os2Want) {
    auto read = file.view(os2Want->at, os2Want->count);
    if (!read) return std::unexpected(read.error());
    os2Data = *read;
  }
  const Os2Fields os2Fields = Os2Fields::read(Bytes(os2Data));
  Os2AndHead out{.usWeightClass = os2Fields.usWeightClass,
                 .fsType = os2Fields.fsType,
                 .fsSelection = os2Fields.fsSelection,
                 .vendor = vendorCode(os2Fields.achVendID)};

  if (headWant) {
    auto read = file.view(headWant->at, headWant->count);
    if (!read) return std::unexpected(read.error());
    if (auto fields = HeadFields::read(Bytes(*read))) out.macStyle = fields->macStyle;
  }
  return out;
}

}  // namespace

bool vendorPattern(std::string_view text) {
  if (text.size() != 4) return false;
  if (text[0] < 0x21 || text[0] > 0x7E) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool italicPattern(std::string_view text) {
  auto contains = [&](std::string_view word) {
    auto hit = std::search(text.begin(), text.end(), word.begin(), word.end(),
                           [](char a, char b) { return platform::AsciiLower(a) == b; });
    return hit != text.end();
  };
  return contains("italic") || contains("oblique");
}

std::expected<Face, std::string> faceOf(const FontFile& file, const std::string& path,
                                        const FacePlace& place, int64_t index, Kind kind) {
  auto dir = directoryAt(file, place);
  if (!dir) return std::unexpected(dir.error());

  auto names = NameRecords(file, lookup(dir->tables, "name", place.end));
  if (!names) return std::unexpected(names.error());
  auto fields = os2AndHeadOf(file, dir->tables, place.end);
  if (!fields) return std::unexpected(fields.error());

  int64_t weight = fields->usWeightClass.value_or(kDefaultWeight);
  if (weight < 1 || weight > 1000) weight = kDefaultWeight;
  const uint16_t macStyle = fields->macStyle;
  const std::string& code = fields->vendor;

  const std::vector<NameRecord>& records = names->records;
  Face face;
  face.Style = NameOf(records, 17).or_else([&] { return NameOf(records, 2); }).value_or("");
  const uint16_t fsSelection = fields->fsSelection.value_or(0);
  face.Family = NameOf(records, 16).or_else([&] { return NameOf(records, 1); }).value_or("");
  face.FullName = NameOf(records, 4).value_or("");
  face.PostscriptName = NameOf(records, 6).value_or("");
  face.FsType = fields->fsType.transform([](uint16_t v) { return int64_t{v}; }).value_or(-1);
  face.Variable = std::any_of(dir->tables.begin(), dir->tables.end(),
                              [](const Table& t) { return t.Tag == "fvar"; });
  face.Italic = (fsSelection & 0x1) != 0 || (macStyle & 0x2) != 0 || italicPattern(face.Style);
  face.Maker = makerInfo(records, code);

  face.Path = path;
  face.Index = index;
  face.Kind = kind;
  face.Dir = place.directory;
  face.Base = place.base;
  face.End = place.end;
  face.Version = dir->version;
  face.Tables = std::move(dir->tables);
  face.Damaged = dir->damaged;
  face.Weight = weight;
  return face;
}

}  // namespace fonts
