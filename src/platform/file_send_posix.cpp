// sendfile(2) with an explicit offset: the file's own position is never moved, so several
// answers may send from one open file at once.
#include <sys/sendfile.h>
#include <sys/types.h>

#include <cerrno>

#include "platform/file_send.h"

namespace platform {

FileSend SendFilePiece(intptr_t socket, const ReadOnlyFile& file, int64_t offset, int64_t count) {
  off_t at = static_cast<off_t>(offset);
  for (;;) {
    const ssize_t n = ::sendfile(static_cast<int>(socket), static_cast<int>(file.nativeHandle()),
                                 &at, static_cast<size_t>(count));
    if (n >= 0) return {SendOutcome::Sent, static_cast<int64_t>(n)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {SendOutcome::WouldBlock, 0};
    // A file system whose files cannot be mapped into the socket (some FUSE mounts): the
    // caller reads and writes instead.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
      return {SendOutcome::Unsupported, 0};
    return {SendOutcome::Failed, 0};
  }
}

}  // namespace platform
