// A file opened read-only for positioned reads: the seam under fonts::FontFile (and the file
// answers, the file cache's stamps and the copies of installation), with one implementation per
// system (read_only_file_posix.cpp, read_only_file_win.cpp).
//
// Opening never blocks and accepts only regular files: a pipe, a device, a socket or a folder
// fails with NotRegular before any byte is read, so a special file named as a font can never
// hang a scan. Reads never move a shared file position, so one open file may serve several
// readers.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

// What tells one state of a file from another without reading it: its size, its modification
// and change times, and which file it is (inode and device; file index and volume on Windows).
// The change time moves whenever the file's contents or metadata are written, also when a copy
// puts back an old modification time, so a file replaced in place with the same size and
// modification time still gets a new stamp.
struct FileStamp {
  int64_t size = 0;
  int64_t modified = 0;  // nanoseconds (100 ns units on Windows) since the system's epoch
  int64_t changed = 0;
  uint64_t file = 0;    // inode / file index
  uint64_t volume = 0;  // device / volume serial number
  bool operator==(const FileStamp&) const = default;
};

// The stamp of path, following links, without opening it for reading; none when the system
// cannot say (the file does not exist, or is not reachable).
std::optional<FileStamp> StampOf(const std::string& path);

// The present moment on the clock of FileStamp's times, and one second on it.
int64_t StampNow();
int64_t StampSecond();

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
  int64_t size() const { return stamp_.size; }
  // The file's stamp when it was opened (taken by the same query that found its size).
  const FileStamp& stamp() const { return stamp_; }

  // Fills out from offset; fails with the system's error (or "unexpected end of file" when the
  // file has become shorter) when fewer bytes arrive.
  std::expected<void, std::string> readAt(int64_t offset, std::span<uint8_t> out) const;

  // The stamp this open file has now, asked of the handle (not the path, which may name another
  // file by now); none when the system cannot say. An answer streamed from the file checks it
  // between pieces, so a file that shrinks or is rewritten under it is never mixed.
  std::optional<FileStamp> stampNow() const;

  // The system's handle, for the seams that give the file's bytes to the system whole
  // (file_send.h). Owned by this object.
  intptr_t nativeHandle() const { return handle_; }

 private:
  ReadOnlyFile(intptr_t handle, const FileStamp& stamp) : handle_(handle), stamp_(stamp) {}
  intptr_t handle_;  // a file descriptor on POSIX, a HANDLE on Windows
  FileStamp stamp_;
};

}  // namespace platform
