// A file opened read-only for positioned reads: the seam under fonts::FontFile, with one
// implementation per system (read_only_file_posix.cpp, read_only_file_win.cpp).
//
// Opening never blocks and accepts only regular files: a pipe, a device, a socket or a folder
// fails with NotRegular before any byte is read, so a special file named as a font can never
// hang a scan. Reads never move a shared file position, so one open file may serve several
// readers.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace platform {

struct OpenError {
  bool notRegular = false;  // it opened, but is no regular file (or its type is unknown)
  std::string message;      // the system's description of the failure
};

class ReadOnlyFile {
 public:
  // Opens path (UTF-8); the file is closed when the object goes.
  static std::expected<std::unique_ptr<ReadOnlyFile>, OpenError> Open(const std::string& path);

  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // The size in bytes when the file was opened.
  int64_t size() const { return size_; }

  // Fills out from offset; fails with the system's error (or "unexpected end of file" when the
  // file has become shorter) when fewer bytes arrive.
  std::expected<void, std::string> readAt(int64_t offset, std::span<uint8_t> out) const;

 private:
  ReadOnlyFile(intptr_t handle, int64_t size) : handle_(handle), size_(size) {}
  intptr_t handle_;  // a file descriptor on POSIX, a HANDLE on Windows
  int64_t size_;
};

}  // namespace platform
