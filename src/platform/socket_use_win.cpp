// setsockopt(SO_EXCLUSIVEADDRUSE) on a Winsock socket.
#include <winsock2.h>

#include "platform/socket_use.h"
#include "platform/system_error_win.h"

namespace platform {

std::expected<void, std::string> HoldPortAlone(uintptr_t socket) {
  BOOL on = TRUE;
  // Winsock reports its failures through WSAGetLastError and not errno; the value is read at once,
  // before another call can replace it, and SystemMessage words it.
  if (setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on) != 0)
    return std::unexpected(SystemMessage(static_cast<unsigned long>(WSAGetLastError())));
  return {};
}

}  // namespace platform
