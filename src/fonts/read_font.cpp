// ReadFont never fails as such: every problem becomes "not a font file", the reason
// "unreadable", or the loss of one face, so a bad file never stops a scan.
#include "fonts/read_font.h"

#include <algorithm>

#include "fonts/collection.h"
#include "fonts/dfont.h"
#include "fonts/face_of.h"
#include "fonts/font_file.h"
#include "fonts/kinds.h"

namespace fonts {

namespace {

constexpr int64_t kMinFontFile = 12;  // the smallest table directory header
constexpr int64_t kHeadBytes = 16;    // what kindOf looks at

FontRead unreadable() {
  return FontRead{{}, "unreadable", true};
}

}  // namespace

FontRead ReadFont(const std::string& path) {
  auto file = openFont(path);
  if (!file) return {};
  return ReadOpenFont(*file, path);
}

FontRead ReadOpenFont(const FontFile& opened, const std::string& path) {
  const FontFile* file = &opened;
  if (file->size() < kMinFontFile) return {};
  auto head = file->read(0, std::min(kHeadBytes, file->size()));
  if (!head) return unreadable();
  const FileKind kind = kindOf(*head, path);
  if (!kind.recognised) return {};
  if (!kind.reason.empty()) return FontRead{{}, kind.reason, true};

  const int64_t size = file->size();
  std::vector<Face> made;
  auto add = [&](std::expected<Face, std::string> face) {
    // A face that cannot be read, or has none of the names a list shows it by, is left out;
    // the others keep their index.
    if (face &&
        (!face->Family.empty() || !face->FullName.empty() || !face->PostscriptName.empty())) {
      made.push_back(std::move(*face));
    }
  };
  if (kind.kind == "ttc") {
    auto dirs = collectionDirectories(*file);
    if (!dirs) return unreadable();
    for (size_t i = 0; i < dirs->size() && i < kMaxFaces; ++i) {
      add(faceOf(*file, path, (*dirs)[i], 0, size, static_cast<int64_t>(i), "ttc"));
    }
  } else if (kind.kind == "dfont") {
    auto resources = dfontFaces(*file, kMaxFaces);
    if (!resources) return unreadable();
    for (size_t i = 0; i < resources->size() && i < kMaxFaces; ++i) {
      const Resource& r = (*resources)[i];
      const int64_t end = std::min(size, r.base + r.length);
      add(faceOf(*file, path, r.base, r.base, end, static_cast<int64_t>(i), "dfont"));
    }
  } else {
    add(faceOf(*file, path, 0, 0, size, -1, kind.kind));
  }
  if (made.empty()) return unreadable();
  return FontRead{std::move(made), "", true};
}

}  // namespace fonts
