// The maker is read more leniently than the face's names: a non-Macintosh record is taken as
// UTF-16BE whatever encoding it claims, because vendor strings in old fonts are often mislabelled
// and the catalogue only needs words to match.
#include "fonts/maker.h"

#include <algorithm>

#include "platform/text.h"

namespace fonts {

namespace {

// One maker text with its rank; lower is better.
struct Said {
  std::string text;
  int rank;
};

int rankOf(const NameRecord& r) {
  if (r.platform == kPlatformWindows && r.lang == kLanguageWindowsEnglishUS) return 0;
  if (r.platform == kPlatformMacintosh && r.lang == kLanguageMacEnglish) return 1;
  if (r.platform == kPlatformWindows) return 2;
  return 3;
}

std::string best(std::vector<Said> texts) {
  std::stable_sort(texts.begin(), texts.end(),
                   [](const Said& a, const Said& b) { return a.rank < b.rank; });
  return texts.empty() ? std::string() : texts.front().text;
}

}  // namespace

Maker makerInfo(const std::vector<NameRecord>& records, const std::string& code) {
  constexpr int kManufacturer = 8;
  constexpr int kVendorURL = 11;
  std::vector<Said> manufacturers, urls;
  size_t budget = kDecodeBudget;
  for (const NameRecord& r : records) {
    if (r.id != kManufacturer && r.id != kVendorURL) continue;
    if (r.platform == kPlatformMacintosh && r.encoding != 0) continue;
    if (r.bytes.size() > budget) continue;
    budget -= r.bytes.size();
    auto text = CleanName(r.platform == kPlatformMacintosh ? TextOf(r) : Utf16Be(r.bytes));
    if (!text) continue;
    (r.id == kManufacturer ? manufacturers : urls).push_back(Said{std::move(*text), rankOf(r)});
  }
  Maker maker;
  maker.Code = code;
  std::string words;
  for (const auto* list : {&manufacturers, &urls}) {
    for (const Said& s : *list) {
      if (!words.empty()) words.push_back('\n');
      words += s.text;
    }
  }
  maker.Words = platform::LowerCase(words);
  maker.Manufacturer = best(std::move(manufacturers));
  maker.URL = best(std::move(urls));
  return maker;
}

}  // namespace fonts
