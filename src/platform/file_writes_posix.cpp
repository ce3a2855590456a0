// POSIX implementation of the file-writes seam: open/write/close, rename, and a tree deletion
// through std::filesystem, which deletes links without following them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/file_writes.h"

namespace platform {
namespace {

// Writes a new file through a descriptor that NewFile owns, and renames and deletes by path.
// Create hands the descriptor over, write uses it, and close gives it up, so that the destructor's
// own close then finds -1 and does nothing.
std::string failure(const char* what, const std::string& path, int code) {
  return std::string(what) + " " + path + ": " + std::strerror(code);
}

}  // namespace

std::expected<NewFile, std::string> NewFile::Create(const std::string& path, FileKind kind) {
  const mode_t mode = kind == FileKind::Program ? 0777 : 0666;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(failure("create", path, errno));
  return NewFile(fd, path);
}

std::expected<void, std::string> NewFile::write(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so EIO stands in for it; looping on would risk never ending.
    if (n <= 0) return std::unexpected(failure("write", path_, n < 0 ? errno : EIO));
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return {};
}

std::expected<void, std::string> NewFile::close() {
  if (handle_ < 0) return {};
  // Cleared before the call, so even a failed close is not repeated on a number that may by then
  // belong to another file.
  int fd = static_cast<int>(std::exchange(handle_, -1));
  if (::close(fd) != 0) return std::unexpected(failure("close", path_, errno));
  return {};
}

std::expected<void, std::string> RenameOver(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return std::unexpected(failure("rename", from + " to " + to, errno));
  return {};
}

std::expected<void, std::string> DeleteTree(const std::string& path) {
  std::error_code error;
  // The error_code overload reports failures here instead of throwing; a missing path sets no
  // error.
  std::filesystem::remove_all(path, error);
  if (error) return std::unexpected("delete " + path + ": " + error.message());
  return {};
}

}  // namespace platform
