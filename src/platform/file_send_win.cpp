// Windows: TransmitFile needs an overlapped socket operation of its own, which the server's
// socket layer does not give this seam yet; file answers read the file in bounded pieces and
// write them, which keeps the memory bound but costs a copy.
#include "platform/file_send.h"

namespace platform {

FileSend SendFilePiece(intptr_t, const ReadOnlyFile&, int64_t, int64_t) {
  return {SendOutcome::Unsupported, 0};
}

}  // namespace platform
