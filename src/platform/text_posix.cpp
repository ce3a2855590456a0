// ICU implementation of the text services (see text.h): the East Asian converters named after
// the Windows code pages, NFKC and the simple lower-case mapping, so that this build decodes and
// folds a name as the Windows build does with Win32 NLS.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <climits>
#include <memory>

#include "platform/text.h"
#include "platform/text_system.h"

namespace platform {

namespace {

// ICU counts in int32_t; texts beyond that are not ours to convert (no font name comes close).
bool fitsIcu(size_t n) {
  return n <= static_cast<size_t>(INT32_MAX);
}

struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

const char* converterName(LegacyEncoding encoding) {
  switch (encoding) {
    case LegacyEncoding::ShiftJis:
      return "windows-31j";
    case LegacyEncoding::Big5:
      return "windows-950";
    case LegacyEncoding::EucKr:
      return "windows-949";
    case LegacyEncoding::Gbk:
      return "windows-936";
    case LegacyEncoding::MacRoman:
      break;  // decoded in text.cpp
  }
  return nullptr;
}

// A UConverter holds conversion state and may not be shared between threads, so each thread
// keeps its own, opened on first use and stopping at the first byte it cannot map.
UConverter* converterFor(LegacyEncoding encoding) {
  const char* name = converterName(encoding);
  if (!name) return nullptr;
  thread_local std::array<Converter, 5> converters;
  Converter& slot = converters[static_cast<size_t>(encoding)];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &status));
    if (U_FAILURE(status) || !c) return nullptr;
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return nullptr;
    slot = std::move(c);
  }
  ucnv_reset(slot.get());
  return slot.get();
}

// Callers check fitsIcu(utf8.size()): a text has no more UTF-16 units than UTF-8 bytes.
icu::UnicodeString unicodeOf(std::string_view utf8) {
  std::u16string units = Utf16(utf8);
  return icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

std::string utf8Of(const icu::UnicodeString& s) {
  return Utf8(std::u16string_view(s.getBuffer(), static_cast<size_t>(s.length())));
}

}  // namespace

std::optional<std::u16string> SystemDecode(LegacyEncoding encoding,
                                           std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::u16string();
  UConverter* conv = converterFor(encoding);
  if (!conv || !fitsIcu(bytes.size() * 2 + 1)) return std::nullopt;
  // Every byte gives at most one UTF-16 unit in these code pages; twice that leaves room to spare
  // (a too-small buffer would only make the decode fail, never overrun).
  std::u16string units(bytes.size() * 2 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(conv, units.data(), static_cast<int32_t>(units.size()),
                            reinterpret_cast<const char*>(bytes.data()),
                            static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) || n < 0) return std::nullopt;
  units.resize(static_cast<size_t>(n));
  return units;
}

std::string SystemNfkc(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status) || !fitsIcu(utf8.size())) return std::string(utf8);
  icu::UnicodeString out = nfkc->normalize(unicodeOf(utf8), status);
  if (U_FAILURE(status)) return std::string(utf8);
  return utf8Of(out);
}

std::string SystemLowerCase(std::string_view utf8) {
  // The simple (one character to one character) mapping, as LCMapStringEx gives on Windows; the
  // full mapping would turn some characters into two and the builds would disagree.
  std::u16string units = Utf16(utf8);
  std::u16string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size();) {
    UChar32 c;
    U16_NEXT(units.data(), i, units.size(), c);
    UChar32 lower = u_tolower(c);
    if (U_IS_BMP(lower)) {
      out.push_back(static_cast<char16_t>(lower));
    } else {
      out.push_back(U16_LEAD(lower));
      out.push_back(U16_TRAIL(lower));
    }
  }
  return Utf8(out);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  std::u16string left = Utf16(a), right = Utf16(b);
  UErrorCode status = U_ZERO_ERROR;
  return u_strCaseCompare(reinterpret_cast<const UChar*>(left.data()),
                          static_cast<int32_t>(left.size()),
                          reinterpret_cast<const UChar*>(right.data()),
                          static_cast<int32_t>(right.size()), U_FOLD_CASE_DEFAULT, &status) == 0 &&
         U_SUCCESS(status);
}

}  // namespace platform
