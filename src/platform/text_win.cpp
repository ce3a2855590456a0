// Win32 NLS implementation of the text services (see text.h): MultiByteToWideChar with the
// Macintosh and East Asian code pages, NormalizeString and LCMapStringEx. The native build uses
// ICU's converters of the same code pages, so both builds give the same answers.
#include "platform/text.h"

#include <windows.h>

#include <climits>

namespace platform {

namespace {

// MultiByteToWideChar / WideCharToMultiByte take int counts; larger inputs are cut into the
// answer "nothing" rather than being truncated silently.
bool fitsInt(size_t n) {
  return n <= static_cast<size_t>(INT_MAX);
}

std::wstring wideFrom(UINT codePage, DWORD flags, const char* data, size_t size, bool* ok) {
  *ok = true;
  if (size == 0) return {};
  if (!fitsInt(size)) {
    *ok = false;
    return {};
  }
  int n = MultiByteToWideChar(codePage, flags, data, static_cast<int>(size), nullptr, 0);
  if (n <= 0) {
    *ok = false;
    return {};
  }
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (MultiByteToWideChar(codePage, flags, data, static_cast<int>(size), out.data(), n) != n) {
    *ok = false;
    return {};
  }
  return out;
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  bool ok = false;
  return wideFrom(CP_UTF8, 0, utf8.data(), utf8.size(), &ok);
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty() || !fitsInt(wide.size())) return {};
  // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::u16string Utf16(std::string_view utf8) {
  std::wstring w = Wide(utf8);
  return std::u16string(w.begin(), w.end());
}

std::string Utf8(std::u16string_view utf16) {
  return Narrow(std::wstring_view(reinterpret_cast<const wchar_t*>(utf16.data()), utf16.size()));
}

std::optional<std::string> DecodeLegacy(LegacyEncoding encoding, std::span<const uint8_t> bytes) {
  UINT codePage = 0;
  switch (encoding) {
    case LegacyEncoding::MacRoman:
      codePage = 10000;
      break;
    case LegacyEncoding::ShiftJis:
      codePage = 932;
      break;
    case LegacyEncoding::Big5:
      codePage = 950;
      break;
    case LegacyEncoding::EucKr:
      codePage = 949;
      break;
    case LegacyEncoding::Gbk:
      codePage = 936;
      break;
  }
  if (bytes.empty()) return std::string();
  bool ok = false;
  std::wstring w = wideFrom(codePage, MB_ERR_INVALID_CHARS,
                            reinterpret_cast<const char*>(bytes.data()), bytes.size(), &ok);
  if (!ok) return std::nullopt;
  return Narrow(w);
}

std::string Nfkc(std::string_view utf8) {
  std::wstring w = Wide(utf8);
  if (w.empty() || !fitsInt(w.size())) return std::string(utf8);
  int n = NormalizeString(NormalizationKC, w.data(), static_cast<int>(w.size()), nullptr, 0);
  // The first answer is an estimate; grow and retry while the buffer is too small.
  for (int attempt = 0; n > 0 && attempt < 4; ++attempt) {
    std::wstring out(static_cast<size_t>(n), L'\0');
    int got = NormalizeString(NormalizationKC, w.data(), static_cast<int>(w.size()), out.data(), n);
    if (got > 0) {
      out.resize(static_cast<size_t>(got));
      return Narrow(out);
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    n = -got;
    if (n <= 0) n = static_cast<int>(out.size()) * 2;
  }
  return std::string(utf8);
}

std::string LowerCase(std::string_view utf8) {
  std::wstring w = Wide(utf8);
  if (w.empty() || !fitsInt(w.size())) return std::string(utf8);
  int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, w.data(),
                        static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) return std::string(utf8);
  std::wstring out(static_cast<size_t>(n), L'\0');
  n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, w.data(), static_cast<int>(w.size()),
                    out.data(), n, nullptr, nullptr, 0);
  if (n <= 0) return std::string(utf8);
  out.resize(static_cast<size_t>(n));
  return Narrow(out);
}

}  // namespace platform
