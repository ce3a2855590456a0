// Windows has no call that sends a file on a non-blocking socket and returns at once: its
// TransmitFile is an overlapped operation whose completion comes back through the I/O
// completion port, so the server starts it on its own io_context (service/file_transmit_win.cpp)
// and never calls this seam there.
#include "platform/file_send.h"

namespace platform {

FileSend SendFilePiece(intptr_t, const ReadOnlyFile&, int64_t, int64_t) {
  return {SendOutcome::Unsupported, 0};
}

void QuietPipeInThisThread() {}

}  // namespace platform
