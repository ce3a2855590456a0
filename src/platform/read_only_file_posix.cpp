// POSIX implementation of ReadOnlyFile: open(2) non-blocking, fstat(2) to refuse anything but a
// regular file, pread(2) for positioned reads.
#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// One integer per time lets stamps compare field by field: 2 s and 5 ns give 2'000'000'005. The
// cast widens the seconds before they are multiplied.
int64_t nanosOf(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp stampOf(const struct stat& st) {
  return FileStamp{static_cast<int64_t>(st.st_size), nanosOf(st.st_mtim), nanosOf(st.st_ctim),
                   static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_dev)};
}

}  // namespace

// CLOCK_REALTIME counts from the same epoch as a file's times; a monotonic clock could not be
// compared with them.
int64_t StampNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanosOf(now);
}

int64_t StampSecond() {
  return 1'000'000'000;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stampOf(st);
}

std::expected<std::unique_ptr<ReadOnlyFile>, OpenError> ReadOnlyFile::Open(
    const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever. O_NOCTTY: a
  // terminal named as a font must not become our controlling terminal.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(OpenError{false, std::strerror(errno)});
  struct stat st {};
  // Asked of the descriptor, not the path, so the type checked and the stamp kept belong to the
  // file opened, even if the path is renamed meanwhile.
  if (::fstat(fd, &st) != 0) {
    // Copied before close, which may change errno.
    std::string message = std::strerror(errno);
    ::close(fd);
    return std::unexpected(OpenError{true, message});
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(OpenError{true, "not a regular file"});
  }
  // The constructor is private, out of reach of make_unique. From here the object owns fd and its
  // destructor closes it.
  return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(fd, stampOf(st)));
}

ReadOnlyFile::~ReadOnlyFile() {
  ::close(static_cast<int>(handle_));
}

std::optional<FileStamp> ReadOnlyFile::stampNow() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return std::nullopt;
  return stampOf(st);
}

std::expected<void, std::string> ReadOnlyFile::readAt(int64_t offset,
                                                      std::span<uint8_t> out) const {
  size_t done = 0;
  // pread may return less than asked: if 4 of 10 bytes arrive from offset 100, the next turn asks
  // for 6 at 104. An empty out succeeds without reading.
  while (done < out.size()) {
    ssize_t n = ::pread(static_cast<int>(handle_), out.data() + done, out.size() - done,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      // Interrupted before any byte arrived: done is unchanged, so the same range is asked again.
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    // Without this, a read at the end of the file would loop forever. Bytes that came earlier stay
    // in out.
    if (n == 0) return std::unexpected(std::string("unexpected end of file"));
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace platform
