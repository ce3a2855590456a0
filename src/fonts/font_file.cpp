// FontFile: bounds every read by the size taken at opening, so no format field, however large,
// can make the reader ask the system for bytes outside the file.
#include "fonts/font_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace fonts {

namespace {

// offset + count is never formed: count > size - offset cannot overflow once both are known to
// be non-negative and offset is at most size.
bool inside(int64_t offset, int64_t count, int64_t size) {
  // For size 10, offset 9 with count 2 fails because 2 > 1, while offset 10 with count 0 passes:
  // an empty ask at the very end is in bounds.
  return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
}

}  // namespace

// size_ is taken through file_ because the parameter has already been moved from; this relies on
// file_ being declared before size_ in the class.
FontFile::FontFile(std::unique_ptr<platform::ReadOnlyFile> file, Reading reading)
    : file_(std::move(file)), size_(file_->size()), reading_(reading) {}
FontFile::FontFile(FontFile&&) noexcept = default;
FontFile& FontFile::operator=(FontFile&&) noexcept = default;
FontFile::~FontFile() = default;

const platform::FileStamp& FontFile::stamp() const {
  return file_->stamp();
}

// Callers check inside first. An ask must lie within one window: with 2..7 and 7..8 read, 6..8 is
// not held although every byte is in memory.
const FontFile::Window* FontFile::windowHolding(int64_t offset, int64_t count) const {
  if (reading_ == Reading::Plain) return nullptr;
  for (const Window& w : windows_) {
    const int64_t length = static_cast<int64_t>(w.bytes.size());
    if (offset >= w.offset && offset - w.offset <= length && count <= length - (offset - w.offset))
      return &w;
  }
  return nullptr;
}

bool FontFile::holds(int64_t offset, int64_t count) const {
  return inside(offset, count, size_) && windowHolding(offset, count) != nullptr;
}

std::expected<void, std::string> FontFile::fill(int64_t offset, std::span<uint8_t> out) const {
  // Counted before the outcome is known, so a failed read shows in reads_ but not in bytesRead_.
  ++reads_;
  if (auto done = file_->readAt(offset, out); !done) return std::unexpected(done.error());
  bytesRead_ += static_cast<int64_t>(out.size());
  return {};
}

std::expected<std::vector<uint8_t>, std::string> FontFile::read(int64_t offset,
                                                                int64_t count) const {
  if (!inside(offset, count, size_)) return std::unexpected(std::string(kErrPastEnd));
  if (const Window* w = windowHolding(offset, count)) {
    auto from = w->bytes.begin() + (offset - w->offset);
    return std::vector<uint8_t>(from, from + count);
  }
  // These bytes go to the caller alone and make no window, so the same ask repeated goes to the
  // system again unless a view has covered it.
  std::vector<uint8_t> out(static_cast<size_t>(count));
  if (count == 0) return out;
  if (auto done = fill(offset, out); !done) return std::unexpected(done.error());
  return out;
}

std::expected<std::span<const uint8_t>, std::string> FontFile::view(int64_t offset, int64_t count,
                                                                    int64_t ahead) const {
  if (!inside(offset, count, size_)) return std::unexpected(std::string(kErrPastEnd));
  if (count == 0) return std::span<const uint8_t>();
  if (const Window* w = windowHolding(offset, count))
    return std::span<const uint8_t>(w->bytes).subspan(static_cast<size_t>(offset - w->offset),
                                                      static_cast<size_t>(count));
  // In a 20-byte file, offset 16, count 2 and ahead 100 give min(100, 4) = 4, then max(2, 4) = 4.
  const int64_t want =
      reading_ == Reading::Plain ? count : std::max(count, std::min(ahead, size_ - offset));
  Window w{offset, std::vector<uint8_t>(static_cast<size_t>(want))};
  if (auto done = fill(offset, w.bytes); !done) return std::unexpected(done.error());
  // Kept only after fill succeeds, so a failed read leaves no window for later asks. A Plain file
  // stores its window too, though windowHolding never finds it: the returned span needs an owner
  // for its bytes.
  windows_.push_back(std::move(w));
  return std::span<const uint8_t>(windows_.back().bytes).first(static_cast<size_t>(count));
}

namespace {
std::atomic<int64_t> opens{0};
}  // namespace

int64_t FontOpens() {
  return opens.load(std::memory_order_relaxed);
}

std::expected<FontFile, std::string> openFont(const std::string& path, Reading reading) {
  opens.fetch_add(1, std::memory_order_relaxed);
  auto file = platform::ReadOnlyFile::Open(path);
  if (!file) {
    if (file.error().notRegular) return std::unexpected(std::string(kErrNotAFile));
    return std::unexpected(file.error().message);
  }
  return FontFile(std::move(*file), reading);
}

}  // namespace fonts
