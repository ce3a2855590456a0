// setsockopt(SO_REUSEADDR) on a POSIX socket.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_use.h"

namespace platform {

// Call it before bind. On failure the socket stays open, with errno's text returned, so closing it
// is the caller's job.
std::expected<void, std::string> HoldPortAlone(uintptr_t socket) {
  const int on = 1;
  if (::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
    return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

}  // namespace platform
