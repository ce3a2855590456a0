// The program's own data files: folders made with their parents, a file's size, emptying a file,
// and a file opened for appending (moving one over another: RenameOver in file_writes.h). The
// log (app/log.h) appends through it, the modes make the data folder, and installation makes
// its folders (the pid file is small_files.h's). One implementation per system (data_files_posix.cpp, data_files_win.cpp); paths are UTF-8 and errors carry the
// system's description.
//
// Folders are made private (0700) and files 0600 where the system has permission bits: the log
// names the pages and fonts a user looked at.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Makes path and every missing folder above it. A path that already is a folder is success; one
// that is a file is an error.
std::expected<void, std::string> MakeFolders(const std::string& path);

// The size in bytes of the file at path (links followed); none when it cannot be looked at.
std::optional<uint64_t> FileSize(const std::string& path);

// Cuts the existing file at path to length 0.
std::expected<void, std::string> Truncate(const std::string& path);

// A file open for appending, or standard error. Each Write is one system write at the file's
// end, so lines written whole by one process, or by several, never interleave.
class AppendFile {
 public:
  // Opens path for appending, creating it (0600) when missing. Other processes may read, append
  // to and delete the file while it is open.
  static std::expected<AppendFile, std::string> Open(const std::string& path);
  // The process's standard error, not owned: never closed by this object.
  static AppendFile StandardError();

  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // Writes all of text; the system's description when it refuses (a full disk, a closed or
  // missing standard error).
  std::expected<void, std::string> Write(std::string_view text);

  // What the open file is now: its size, appends of other processes included, and whether it
  // was deleted (its folder with it) while open. None for standard error or when the system
  // cannot tell. One cheap call on the open handle, made before each line of the log.
  struct Status {
    uint64_t Size;
    bool Deleted;
  };
  std::optional<Status> StatusNow() const;

  // Whether path names the very file this object has open: false once the file was moved away
  // or deleted (its folder with it), or when this object holds nothing of its own.
  bool IsAt(const std::string& path) const;

 private:
  AppendFile(intptr_t handle, bool owned) : handle_(handle), owned_(owned) {}
  void close();
  intptr_t handle_;  // a file descriptor on POSIX, a HANDLE on Windows
  bool owned_;
};

}  // namespace platform
