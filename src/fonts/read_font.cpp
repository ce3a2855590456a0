// ReadFont never fails as such: every problem becomes "not a font file", the reason
// "unreadable", or the loss of one face, so a bad file never stops a scan.
#include "fonts/read_font.h"

#include <algorithm>

#include "fonts/collection.h"
#include "fonts/dfont.h"
#include "fonts/directory.h"
#include "fonts/face_of.h"
#include "fonts/font_file.h"
#include "fonts/kinds.h"

namespace fonts {

namespace {

constexpr int64_t kMinFontFile = 12;  // the smallest table directory header
constexpr int64_t kHeadBytes = 16;    // what kindOf looks at

FontRead unreadable() {
  return FontRead{{}, SkipReason::Unreadable, true};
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
  // The first window: the 16 bytes kindOf looks at, and for a plain sfnt or a collection the
  // directory or the collection header as well.
  auto head = file->view(0, std::min(kHeadBytes, file->size()), kDirectoryWindow);
  if (!head) return unreadable();
  const FileKind kind = kindOf(*head, path);
  if (!kind.recognised()) return {};
  if (kind.reason) return FontRead{{}, kind.reason, true};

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
  if (kind.kind == Kind::Ttc) {
    auto dirs = CollectionDirectories(*file);
    if (!dirs) return unreadable();
    for (size_t i = 0; i < dirs->size() && i < kMaxFaces; ++i) {
      add(faceOf(*file, path, {.directory = (*dirs)[i], .base = 0, .end = size},
                 static_cast<int64_t>(i), Kind::Ttc));
    }
  } else if (kind.kind == Kind::Dfont) {
    auto resources = dfontFaces(*file, kMaxFaces);
    if (!resources) return unreadable();
    for (size_t i = 0; i < resources->size() && i < kMaxFaces; ++i) {
      const Resource& r = (*resources)[i];
      const int64_t end = std::min(size, r.base + r.length);
      add(faceOf(*file, path, {.directory = r.base, .base = r.base, .end = end},
                 static_cast<int64_t>(i), Kind::Dfont));
    }
  } else {
    add(faceOf(*file, path, {.directory = 0, .base = 0, .end = size}, -1, *kind.kind));
  }
  if (made.empty()) return unreadable();
  return FontRead{std::move(made), std::nullopt, true};
}

}  // namespace fonts
