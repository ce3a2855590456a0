// One open font file for bounded, positioned reads. The reader's lowest layer: every byte of a
// font file that the program looks at arrives through FontFile: ReadFont opens one per file and
// the reader's parts (directory, names, faces, collections, records) read from it.
//
// Opening never blocks and never follows anything but a regular file: a pipe, device, socket or
// folder named as a font fails with "not a file" before a byte is read.
//
// A scan reads thousands of files, and for most of them the header, the table directory, 'OS/2'
// and 'head' all lie in the first few KiB. So the reader asks for a window at a time (view with
// a read-ahead) and serves later asks from the windows already read: one system read where the
// plain reading of each structure took four. A file opened Plain reads exactly what each ask
// wants, every time, as the reader did before windows; tests hold both ways to the same faces.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/read_only_file.h"

namespace fonts {

// Error texts of this layer. They never reach a user.
inline constexpr const char* kErrNotAFile = "not a file";
inline constexpr const char* kErrPastEnd = "past the end of the file";
inline constexpr const char* kErrNoDirectory = "no table directory";
inline constexpr const char* kErrNotResource = "not a resource file";

// How a file serves its reads: Windowed keeps what it read and reads ahead where asked;
// Plain reads exactly each ask's bytes from the system.
enum class Reading { Windowed, Plain };

class FontFile {
 public:
  FontFile(FontFile&&) noexcept;
  FontFile& operator=(FontFile&&) noexcept;
  ~FontFile();

  int64_t size() const { return size_; }
  Reading reading() const { return reading_; }
  // The file's stamp when it was opened (size, times, identity).
  const platform::FileStamp& stamp() const;

  // Exactly count new bytes from offset, or kErrPastEnd when offset or count is negative or
  // offset + count passes size(), or the system's error when fewer bytes arrive. Bytes inside a
  // window already read are copied from it.
  std::expected<std::vector<uint8_t>, std::string> read(int64_t offset, int64_t count) const;

  // The count bytes at offset, valid as long as the file object lives; the same bounds and
  // errors as read. When no window read so far holds them, one system read of
  // max(count, ahead) bytes (never past the end) becomes a new window. A Plain file ignores
  // ahead and reads each ask anew.
  std::expected<std::span<const uint8_t>, std::string> view(int64_t offset, int64_t count,
                                                            int64_t ahead = 0) const;
  // Whether a window already read holds the count bytes at offset (always false when Plain).
  bool holds(int64_t offset, int64_t count) const;

  // How many reads of the system this file made (tests hold the reader to its budget with it),
  // and how many bytes they returned (benchmarks report it).
  int64_t reads() const { return reads_; }
  int64_t bytesRead() const { return bytesRead_; }

 private:
  friend std::expected<FontFile, std::string> openFont(const std::string& path, Reading reading);
  FontFile(std::unique_ptr<platform::ReadOnlyFile> file, Reading reading);

  struct Window {
    int64_t offset = 0;
    std::vector<uint8_t> bytes;
  };
  const Window* windowHolding(int64_t offset, int64_t count) const;
  std::expected<void, std::string> fill(int64_t offset, std::span<uint8_t> out) const;

  std::unique_ptr<platform::ReadOnlyFile> file_;
  int64_t size_ = 0;
  Reading reading_ = Reading::Windowed;
  // Each window's bytes stay where they are when the list grows (a moved vector keeps its
  // buffer), so views handed out stay valid.
  mutable std::vector<Window> windows_;
  mutable int64_t reads_ = 0;
  mutable int64_t bytesRead_ = 0;
};

// Opens path (UTF-8) read-only; fails with the system's error, or kErrNotAFile when it is not a
// regular file.
std::expected<FontFile, std::string> openFont(const std::string& path,
                                              Reading reading = Reading::Windowed);

// How many times openFont was asked to open a file in this process, whatever the outcome: tests
// hold a scan that should open nothing (all files known from a saved catalogue) to zero.
int64_t FontOpens();

}  // namespace fonts
