// One open font file for bounded, positioned reads. The reader's lowest layer: every byte of a
// font file that the program looks at arrives through FontFile::read.
//
// Opening never blocks and never follows anything but a regular file: a pipe, device, socket or
// folder named as a font fails with "not a file" before a byte is read.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class ReadOnlyFile;
}

namespace fonts {

// Error texts of this layer. They never reach a user.
inline constexpr const char* ErrNotAFile = "not a file";
inline constexpr const char* ErrPastEnd = "past the end of the file";
inline constexpr const char* ErrNoDirectory = "no table directory";
inline constexpr const char* ErrNotResource = "not a resource file";

class FontFile {
 public:
  FontFile(FontFile&&) noexcept;
  FontFile& operator=(FontFile&&) noexcept;
  ~FontFile();

  int64_t size() const { return size_; }
  // Exactly count new bytes from offset, or ErrPastEnd when offset or count is negative or
  // offset + count passes size(), or the system's error when fewer bytes arrive.
  std::expected<std::vector<uint8_t>, std::string> read(int64_t offset, int64_t count) const;
  // How many reads this file has served (tests hold the reader to its budget with it), and how
  // many bytes they returned (benchmarks report it).
  int64_t reads() const { return reads_; }
  int64_t bytesRead() const { return bytesRead_; }

 private:
  friend std::expected<FontFile, std::string> openFont(const std::string& path);
  FontFile(std::unique_ptr<platform::ReadOnlyFile> file, int64_t size);
  std::unique_ptr<platform::ReadOnlyFile> file_;
  int64_t size_ = 0;
  mutable int64_t reads_ = 0;
  mutable int64_t bytesRead_ = 0;
};

// Opens path (UTF-8) read-only; fails with the system's error, or ErrNotAFile when it is not a
// regular file.
std::expected<FontFile, std::string> openFont(const std::string& path);

}  // namespace fonts
