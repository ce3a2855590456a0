// TCP_CORK: while set, the kernel sends only full segments; clearing it sends the rest.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "platform/socket_cork.h"

namespace platform {

void HoldPartialSegments(intptr_t socket, bool hold) {
  const int on = hold ? 1 : 0;
  (void)::setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_CORK, &on, sizeof on);
}

}  // namespace platform
