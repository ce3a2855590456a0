// A sealed memfd. It is opened again read-only through /proc, so that the file the caller holds
// is a ReadOnlyFile like any font file, and the writable descriptor is closed at once.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/descriptor_posix.h"
#include "platform/sealed_file.h"

namespace platform {

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::unique_ptr<const ReadOnlyFile> SealedFileOf(std::string_view bytes) {
  try {
    const Descriptor memory(::memfd_create("morvanta-shared", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (memory.get() < 0 || !writeAll(memory.get(), bytes)) return nullptr;
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (::fcntl(memory.get(), F_ADD_SEALS, kSeals) != 0) return nullptr;
    auto file = ReadOnlyFile::Open("/proc/self/fd/" + std::to_string(memory.get()));
    if (!file || (*file)->size() != static_cast<int64_t>(bytes.size())) return nullptr;
    return std::move(*file);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace platform
