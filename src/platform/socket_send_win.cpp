// The server's sockets on Windows are overlapped and written through its io_context, whose
// completion port reports each write; a write beside it would race with them.
#include "platform/socket_send.h"

namespace platform {

FileSend SendBytesNow(intptr_t, std::string_view, std::string_view, bool) {
  return {SendOutcome::Unsupported, 0};
}

}  // namespace platform
