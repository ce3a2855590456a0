// FontFile: bounds every read by the size taken at opening, so no format field, however large,
// can make the reader ask the system for bytes outside the file.
#include "fonts/font_file.h"

#include "platform/read_only_file.h"

namespace fonts {

FontFile::FontFile(std::unique_ptr<platform::ReadOnlyFile> file, int64_t size)
    : file_(std::move(file)), size_(size) {}
FontFile::FontFile(FontFile&&) noexcept = default;
FontFile& FontFile::operator=(FontFile&&) noexcept = default;
FontFile::~FontFile() = default;

std::expected<std::vector<uint8_t>, std::string> FontFile::read(int64_t offset,
                                                                int64_t count) const {
  ++reads_;
  // offset + count is never formed: count > size_ - offset cannot overflow once both are known
  // to be non-negative and offset is at most size_.
  if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) {
    return std::unexpected(std::string(ErrPastEnd));
  }
  std::vector<uint8_t> out(static_cast<size_t>(count));
  if (count == 0) return out;
  if (auto done = file_->readAt(offset, out); !done) return std::unexpected(done.error());
  bytesRead_ += count;
  return out;
}

std::expected<FontFile, std::string> openFont(const std::string& path) {
  auto file = platform::ReadOnlyFile::Open(path);
  if (!file) {
    if (file.error().notRegular) return std::unexpected(std::string(ErrNotAFile));
    return std::unexpected(file.error().message);
  }
  int64_t size = (*file)->size();
  return FontFile(std::move(*file), size);
}

}  // namespace fonts
