// Writing, renaming and deleting files and folders, as installing and removing the program need:
// a new file written from scratch, a rename that replaces its target in one step, and deleting
// a folder with everything in it (single files: small_files.h). One implementation per system
// (file_writes_posix.cpp, file_writes_win.cpp); paths are UTF-8 and errors carry the system's
// description.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace platform {

// What a new file holds: data (0666 less the umask where the system has permission bits) or a
// program that is to be run (0777 less the umask; Windows has no such bit).
enum class FileKind { Data, Program };

// A file created for writing (emptied when it exists), closed when the object goes.
class NewFile {
 public:
  static std::expected<NewFile, std::string> Create(const std::string& path,
                                                    FileKind kind = FileKind::Data);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Writes all of bytes at the file's end.
  std::expected<void, std::string> write(std::span<const uint8_t> bytes);
  // Closes the file, reporting a failure that the system gives only at closing (data that could
  // not be written out).
  std::expected<void, std::string> close();

 private:
  NewFile(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  intptr_t handle_;  // a file descriptor on POSIX, a HANDLE on Windows; -1 when closed
  std::string path_;
};

// Renames from to to in one step, replacing a file that is there (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING on Windows, rename elsewhere). A target in use fails on Windows.
std::expected<void, std::string> RenameOver(const std::string& from, const std::string& to);

// Deletes the folder at path with everything in it; links inside are deleted, never followed. A
// path that does not exist counts as deleted.
std::expected<void, std::string> DeleteTree(const std::string& path);

}  // namespace platform
