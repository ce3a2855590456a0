// POSIX implementation of the data-file seam: mkdir with 0700 from the top down, stat, truncate,
// and an O_APPEND descriptor created 0600.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/data_files.h"

namespace platform {
namespace {

// Folder, size and append-log operations over plain system calls, with errno turned into text that
// names the path. AppendFile pairs a descriptor with an ownership flag: Open yields an owned one
// and StandardError a borrowed one, which can be written but is not closed, measured or matched to
// a path. A closed or moved-from object holds -1, and Write then reports EBADF.
std::string failure(const char* what, const std::string& path, int code) {
  return std::string(what) + " " + path + ": " + std::strerror(code);
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::expected<void, std::string> MakeFolders(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(failure("mkdir", path, ENOTDIR));
  }
  // Make the parent first: the path without its trailing separators and its last element.
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  while (end > 0 && path[end - 1] != '/') --end;
  // For "/x/a/b/" end stops at 5, giving "/x/a/" and, once trimmed, "/x/a". A bare name such as
  // "a" leaves end at 0: there is no parent to make.
  if (end > 0) {
    std::string parent = path.substr(0, end);
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    if (auto made = MakeFolders(parent); !made) return made;
  }
  if (::mkdir(path.c_str(), 0700) != 0) {
    // Saved first, because the stat inside isFolder can overwrite errno.
    int code = errno;
    // Another process may have made it in the meantime; that is what was wanted.
    if (isFolder(path)) return {};
    return std::unexpected(failure("mkdir", path, code));
  }
  return {};
}

std::optional<uint64_t> FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::expected<void, std::string> Truncate(const std::string& path) {
  if (::truncate(path.c_str(), 0) != 0) return std::unexpected(failure("truncate", path, errno));
  return {};
}

std::expected<AppendFile, std::string> AppendFile::Open(const std::string& path) {
  // The mode counts only when the file is created; an existing one keeps its permissions.
  // O_CLOEXEC keeps the descriptor out of programs started by exec.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(failure("open", path, errno));
  return AppendFile(fd, true);
}

AppendFile AppendFile::StandardError() {
  return AppendFile(STDERR_FILENO, false);
}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), owned_(std::exchange(other.owned_, false)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    // Releases the descriptor held so far, which would otherwise leak; the self-check above keeps
    // an object from closing its own.
    close();
    handle_ = std::exchange(other.handle_, -1);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

AppendFile::~AppendFile() {
  close();
}

void AppendFile::close() {
  if (owned_ && handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  owned_ = false;
}

std::expected<void, std::string> AppendFile::Write(std::string_view text) {
  if (handle_ < 0) return std::unexpected(std::string("write: ") + std::strerror(EBADF));
  // A regular file takes the whole text in one write; a pipe may take less, so go on.
  while (!text.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_), text.data(), text.size());
    if (n < 0) {
      // Interrupted before anything was written, so the same text is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(std::string("write: ") + std::strerror(errno));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::optional<AppendFile::Status> AppendFile::StatusNow() const {
  struct stat st;
  if (!owned_ || handle_ < 0 || ::fstat(static_cast<int>(handle_), &st) != 0) return std::nullopt;
  // A link count of 0 means the last name is gone; a renamed file still has its link and is not
  // reported as deleted.
  return Status{static_cast<uint64_t>(st.st_size), st.st_nlink == 0};
}

bool AppendFile::IsAt(const std::string& path) const {
  struct stat open, named;
  if (!owned_ || handle_ < 0 || ::fstat(static_cast<int>(handle_), &open) != 0) return false;
  if (::stat(path.c_str(), &named) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace platform
