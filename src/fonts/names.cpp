// Decoding is strict where a wrong guess would show a user garbage (legacy code pages fail on any
// unmappable byte) and lenient where the format is unambiguous (UTF-16 with a stray surrogate
// still gives the rest of the name).
#include "fonts/names.h"

#include <algorithm>
#include <array>

#include "fonts/bytes.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "platform/white_space.h"

namespace fonts {

namespace {

// The naming table header, format 0 (format 1's language-tag records are not read).
struct NamingTableHeader {
  // version at 0: not read
  uint16_t count;          // number of name records
  uint16_t storageOffset;  // from the table's start to the string storage

  static constexpr size_t kSize = 6;
  static std::optional<NamingTableHeader> read(const Bytes& b) {
    return b.fixed<kSize>(0).transform([](const Fixed<kSize>& f) {
      return NamingTableHeader{f.u16<2>(), f.u16<4>()};
    });
  }
};

// One name record.
struct NameRecordFields {
  uint16_t platformID;
  uint16_t encodingID;
  uint16_t languageID;
  uint16_t nameID;
  uint16_t length;        // string length in bytes
  uint16_t stringOffset;  // from the start of storage

  static constexpr size_t kSize = 12;
  static std::optional<NameRecordFields> read(const Bytes& b, size_t pos) {
    return b.fixed<kSize>(pos).transform([](const Fixed<kSize>& f) {
      return NameRecordFields{f.u16<0>(), f.u16<2>(), f.u16<4>(),
                              f.u16<6>(), f.u16<8>(), f.u16<10>()};
    });
  }
};

// Macintosh encoding IDs that are decoded, with their code pages.
struct MacEncoding {
  int encodingID;
  platform::LegacyEncoding decoder;
};
constexpr std::array<MacEncoding, 5> kMacEncodings = {{
    {0, platform::LegacyEncoding::MacRoman},
    {1, platform::LegacyEncoding::ShiftJis},
    {2, platform::LegacyEncoding::Big5},
    {3, platform::LegacyEncoding::EucKr},
    {25, platform::LegacyEncoding::Gbk},
}};

// Separators: the C0 controls, DEL and JavaScript's white space.
bool isSeparator(char32_t c) {
  return c <= 0x1F || c == 0x7F || platform::IsSpace(c, platform::Spaces::JavaScript);
}

bool isAscii(std::span<const uint8_t> bytes) {
  uint8_t any = 0;
  for (uint8_t b : bytes) any |= b;
  return any < 0x80;
}

bool isEnglish(const NameRecord& r) {
  return (r.platform == kPlatformMacintosh && r.lang == kLanguageMacEnglish) ||
         (r.platform == kPlatformWindows && r.lang == kLanguageWindowsEnglishUS);
}

// Whether TextOf would succeed, without building the text when that is certain from the
// length alone: UTF-16 records fail only for an odd length.
bool isUtf16Record(const NameRecord& r) {
  return r.platform == kPlatformUnicode ||
         (r.platform == kPlatformWindows &&
          (r.encoding == 0 || r.encoding == 1 || r.encoding == 10));
}

}  // namespace

std::vector<NameRecord> ParseNameRecords(std::span<const uint8_t> data) {
  const Bytes b(data);
  std::vector<NameRecord> out;
  const std::optional<NamingTableHeader> header = NamingTableHeader::read(b);
  if (!header) return out;
  for (size_t j = 0; j < header->count; ++j) {
    const size_t pos = NamingTableHeader::kSize + NameRecordFields::kSize * j;
    const std::optional<NameRecordFields> f = NameRecordFields::read(b, pos);
    if (!f) break;
    auto string = b.sub(size_t{header->storageOffset} + f->stringOffset, f->length);
    if (!string) continue;
    out.push_back(
        NameRecord{f->platformID, f->encodingID, f->languageID, f->nameID, string->span()});
  }
  return out;
}

std::expected<NameTable, std::string> NameRecords(const FontFile& file, const Table* table) {
  NameTable out;
  if (!table) return out;
  auto data = file.read(table->Offset, std::min(table->Length, kMaxNameTable));
  if (!data) return std::unexpected(data.error());
  out.data = std::move(*data);
  out.records = ParseNameRecords(out.data);
  return out;
}

std::optional<std::string> Utf16BeByConverter(std::span<const uint8_t> bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
  return platform::Utf8(units);
}

std::optional<std::string> Utf16Be(std::span<const uint8_t> bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  // Nearly every name is BMP text without surrogates, which maps unit by unit to UTF-8 with no
  // choice to make, so it is written straight from the bytes. The first surrogate, paired or
  // not, hands the whole string to the converter, so that pairs and strays come out exactly as
  // they always have.
  // A unit gives at most three bytes; the text is written into room made once and cut to size.
  std::string out(bytes.size() / 2 * 3, '\0');
  char* p = out.data();
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const uint8_t high = bytes[i], low = bytes[i + 1];
    if (high == 0 && low < 0x80) {
      *p++ = static_cast<char>(low);
      continue;
    }
    const char32_t unit = char32_t{high} << 8 | low;
    if (unit >= 0xD800 && unit <= 0xDFFF) return Utf16BeByConverter(bytes);
    if (unit < 0x800) {
      *p++ = static_cast<char>(0xC0 | unit >> 6);
      *p++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      *p++ = static_cast<char>(0xE0 | unit >> 12);
      *p++ = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      *p++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

std::optional<int> MacEncodingIndex(int encodingID) {
  for (size_t i = 0; i < kMacEncodings.size(); ++i) {
    if (kMacEncodings[i].encodingID == encodingID) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<std::string> TextOf(const NameRecord& record) {
  if (isUtf16Record(record)) return Utf16Be(record.bytes);
  if (record.platform == kPlatformMacintosh) {
    // ASCII is the same in every Macintosh encoding the reader decodes, but only Roman is
    // taken this short way: it is by far the most common, and the other pages stay with the
    // code that judges their bytes.
    if (record.encoding == 0 && isAscii(record.bytes))
      return std::string(record.bytes.begin(), record.bytes.end());
    auto index = MacEncodingIndex(record.encoding);
    if (!index) return std::nullopt;
    auto text =
        platform::DecodeLegacy(kMacEncodings[static_cast<size_t>(*index)].decoder, record.bytes);
    // A code page that maps a byte to U+FFFD has not really decoded it.
    if (!text || text->find(platform::kReplacementUtf8) != std::string::npos) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> CleanName(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view s = *text;
  // The text never grows (a run of separators becomes at most one space), so it is written
  // into room for the input and cut to size.
  std::string out(s.size(), '\0');
  char* const begin = out.data();
  char* p = begin;
  bool pending = false;
  for (size_t i = 0; i < s.size();) {
    // ASCII, the bulk of names, is judged without the decoder: its separators are the
    // controls, space and DEL (JavaScript's white space below 0x80 is 09..0D and 20).
    if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {
      if (b <= 0x20 || b == 0x7F) {
        pending = true;
      } else {
        if (pending && p != begin) *p++ = ' ';
        pending = false;
        *p++ = static_cast<char>(b);
      }
      ++i;
      continue;
    }
    // The decoders give well-formed text; bytes that are not (from another caller) are copied
    // as they stand, never taken for a separator.
    const platform::Utf8Char ch = platform::DecodeUtf8At(s, i);
    const size_t n = ch.length;
    if (ch.valid && isSeparator(ch.code)) {
      pending = true;
    } else {
      if (pending && p != begin) *p++ = ' ';
      pending = false;
      p = std::copy_n(s.data() + i, n, p);
    }
    i += n;
  }
  if (p == begin) return std::nullopt;
  out.resize(static_cast<size_t>(p - begin));
  return out;
}

std::optional<std::string> NameOf(const std::vector<NameRecord>& records, int id) {
  // Only the winning record's text is needed. UTF-16 records can be judged by their length, so
  // they are decoded only when they win; legacy records must be decoded to know.
  size_t budget = kDecodeBudget;
  auto decodes = [&](const NameRecord& r) -> bool {
    if (isUtf16Record(r)) return r.bytes.size() % 2 == 0;
    if (r.bytes.size() > budget) return false;
    budget -= r.bytes.size();
    return TextOf(r).has_value();
  };
  const NameRecord* last = nullptr;
  for (const NameRecord& r : records) {
    if (r.id != id || !decodes(r)) continue;
    if (isEnglish(r)) return CleanName(TextOf(r));
    last = &r;
  }
  if (!last) return std::nullopt;
  return CleanName(TextOf(*last));
}

}  // namespace fonts
