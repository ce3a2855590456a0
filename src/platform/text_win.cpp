// Win32 NLS implementation of the text services (see text.h): MultiByteToWideChar with the East
// Asian code pages, NormalizeString and LCMapStringEx. The native build uses ICU's converters of
// the same code pages, so both builds give the same answers.
#include <windows.h>

#include <climits>

#include "platform/text.h"
#include "platform/text_system.h"

namespace platform {

namespace {

// The Win32 calls take int counts; larger inputs are cut into the answer "nothing" rather than
// being truncated silently.
bool fitsInt(size_t n) {
  return n <= static_cast<size_t>(INT_MAX);
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  std::u16string units = Utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view wide) {
  return Utf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::optional<std::u16string> SystemDecode(LegacyEncoding encoding,
                                           std::span<const uint8_t> bytes) {
  UINT codePage = 0;
  switch (encoding) {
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
    case LegacyEncoding::MacRoman:
      return std::nullopt;  // decoded in text.cpp
  }
  if (bytes.empty()) return std::u16string();
  if (!fitsInt(bytes.size())) return std::nullopt;
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, data, size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, data, size, out.data(), n) != n)
    return std::nullopt;
  return std::u16string(out.begin(), out.end());
}

std::string SystemNfkc(std::string_view utf8) {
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

std::string SystemLowerCase(std::string_view utf8) {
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

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  std::wstring left = Wide(a), right = Wide(b);
  if (!fitsInt(left.size()) || !fitsInt(right.size())) return false;
  return CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                              static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace platform
