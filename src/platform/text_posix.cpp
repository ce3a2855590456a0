// ICU implementation of the text services (see text.h): the East Asian converters named after
// the Windows code pages, NFKC and the simple lower-case mapping, so that this build decodes and
// folds a name as the Windows build does with Win32 NLS.
//
// ICU is loaded on first use, not when the program starts. Only text that is not ASCII reaches
// it, and a start that answers from the saved files, or a list of Latin-named fonts, needs none;
// mapping and relocating ICU and its 30 MB data library cost about 0.5 ms warm and about 9 ms
// with a cold page cache, at every sign-in. The package still depends on the library (see
// scripts/package.sh).
#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <climits>
#include <memory>

#include "platform/ascii.h"
#include "platform/library_symbols_posix.h"
#include "platform/text.h"
#include "platform/text_system.h"

namespace platform {

namespace {

// ICU's headers rename every entry point after its version (ucnv_open is ucnv_open_72), and the
// library exports only the renamed names; these give the name dlsym must look up.
#define MH_ICU_TEXT2(x) #x
#define MH_ICU_TEXT(x) MH_ICU_TEXT2(x)

// The entry points used, looked up once. Their types are the headers' own.
struct Icu {
  decltype(&ucnv_open) open = nullptr;
  decltype(&ucnv_close) close = nullptr;
  decltype(&ucnv_reset) reset = nullptr;
  decltype(&ucnv_setToUCallBack) setToUCallBack = nullptr;
  decltype(&ucnv_toUChars) toUChars = nullptr;
  UConverterToUCallback stop = nullptr;
  decltype(&unorm2_getNFKCInstance) nfkcInstance = nullptr;
  decltype(&unorm2_normalize) normalize = nullptr;
  decltype(&u_tolower) toLower = nullptr;
  decltype(&u_strCaseCompare) caseCompare = nullptr;
};

// ICU, or none when the library cannot be loaded (the package depends on it, so only a broken
// installation lacks it): then no East Asian name decodes, and NFKC and lower-casing leave text
// that is not ASCII as it is.
//
// The library is never closed, and the table never freed: a thread may still hold a converter
// while exit runs the static destructors.
const Icu* icu() {
  static const Icu* const loaded = []() -> const Icu* {
    void* lib = dlopen("libicuuc.so." MH_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto i = std::make_unique<Icu>();
    if (!BindSymbol(lib, MH_ICU_TEXT(ucnv_open), i->open) ||
        !BindSymbol(lib, MH_ICU_TEXT(ucnv_close), i->close) ||
        !BindSymbol(lib, MH_ICU_TEXT(ucnv_reset), i->reset) ||
        !BindSymbol(lib, MH_ICU_TEXT(ucnv_setToUCallBack), i->setToUCallBack) ||
        !BindSymbol(lib, MH_ICU_TEXT(ucnv_toUChars), i->toUChars) ||
        !BindSymbol(lib, MH_ICU_TEXT(UCNV_TO_U_CALLBACK_STOP), i->stop) ||
        !BindSymbol(lib, MH_ICU_TEXT(unorm2_getNFKCInstance), i->nfkcInstance) ||
        !BindSymbol(lib, MH_ICU_TEXT(unorm2_normalize), i->normalize) ||
        !BindSymbol(lib, MH_ICU_TEXT(u_tolower), i->toLower) ||
        !BindSymbol(lib, MH_ICU_TEXT(u_strCaseCompare), i->caseCompare))
      return nullptr;
    return i.release();
  }();
  return loaded;
}

// ICU counts in int32_t; texts beyond that are not ours to convert (no font name comes close).
bool fitsIcu(size_t n) {
  return n <= static_cast<size_t>(INT32_MAX);
}

struct ConverterClose {
  void operator()(UConverter* c) const { icu()->close(c); }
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
UConverter* converterFor(const Icu& u, LegacyEncoding encoding) {
  const char* name = converterName(encoding);
  if (!name) return nullptr;
  thread_local std::array<Converter, 5> converters;
  Converter& slot = converters[static_cast<size_t>(encoding)];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(u.open(name, &status));
    if (U_FAILURE(status) || !c) return nullptr;
    u.setToUCallBack(c.get(), u.stop, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return nullptr;
    slot = std::move(c);
  }
  u.reset(slot.get());
  return slot.get();
}

const UChar* uchars(const std::u16string& s) {
  return reinterpret_cast<const UChar*>(s.data());
}

}  // namespace

std::optional<std::u16string> SystemDecode(LegacyEncoding encoding,
                                           std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::u16string();
  const Icu* u = icu();
  if (!u) return std::nullopt;
  UConverter* conv = converterFor(*u, encoding);
  if (!conv || !fitsIcu(bytes.size() * 2 + 1)) return std::nullopt;
  // Every byte gives at most one UTF-16 unit in these code pages; twice that leaves room to spare
  // (a too-small buffer would only make the decode fail, never overrun).
  std::u16string units(bytes.size() * 2 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u->toUChars(
      conv, reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
      reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) || n < 0) return std::nullopt;
  units.resize(static_cast<size_t>(n));
  return units;
}

std::string SystemNfkc(std::string_view utf8) {
  const Icu* u = icu();
  if (!u || !fitsIcu(utf8.size())) return std::string(utf8);
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkc = u->nfkcInstance(&status);
  if (U_FAILURE(status)) return std::string(utf8);
  std::u16string in = Utf16(utf8);
  // Most texts keep their length; when the first buffer is too small ICU says how much it needs.
  std::u16string out(in.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    int32_t n = u->normalize(nfkc, uchars(in), static_cast<int32_t>(in.size()),
                             reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                             &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && n > 0 && attempt == 0) {
      out.assign(static_cast<size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(status) || n < 0) return std::string(utf8);
    out.resize(static_cast<size_t>(n));
    return Utf8(out);
  }
  return std::string(utf8);
}

std::string SystemLowerCase(std::string_view utf8) {
  // The simple (one character to one character) mapping, as LCMapStringEx gives on Windows; the
  // full mapping would turn some characters into two and the builds would disagree.
  const Icu* u = icu();
  if (!u) return AsciiLowerCase(utf8);
  std::u16string units = Utf16(utf8);
  std::u16string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size();) {
    UChar32 c;
    U16_NEXT(units.data(), i, units.size(), c);
    UChar32 lower = u->toLower(c);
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
  const Icu* u = icu();
  if (!u) return AsciiLowerCase(a) == AsciiLowerCase(b);
  std::u16string left = Utf16(a), right = Utf16(b);
  if (!fitsIcu(left.size()) || !fitsIcu(right.size())) return false;
  UErrorCode status = U_ZERO_ERROR;
  return u->caseCompare(uchars(left), static_cast<int32_t>(left.size()), uchars(right),
                        static_cast<int32_t>(right.size()), U_FOLD_CASE_DEFAULT, &status) == 0 &&
         U_SUCCESS(status);
}

}  // namespace platform
