// One sendmsg of both pieces: MSG_DONTWAIT whatever the descriptor's own mode, MSG_NOSIGNAL so
// that a peer that has gone is an error and not the signal that ends the process.
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

#include "platform/socket_send.h"

namespace platform {

FileSend SendBytesNow(intptr_t socket, std::string_view first, std::string_view second, bool more) {
  iovec pieces[2];
  size_t count = 0;
  for (const std::string_view piece : {first, second})
    if (!piece.empty()) pieces[count++] = {const_cast<char*>(piece.data()), piece.size()};
  if (count == 0) return {SendOutcome::Sent, 0};
  msghdr message{};
  message.msg_iov = pieces;
  message.msg_iovlen = count;
  const int flags = MSG_DONTWAIT | MSG_NOSIGNAL | (more ? MSG_MORE : 0);
  for (;;) {
    const ssize_t n = ::sendmsg(static_cast<int>(socket), &message, flags);
    if (n >= 0) return {SendOutcome::Sent, static_cast<int64_t>(n)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {SendOutcome::WouldBlock, 0};
    return {SendOutcome::Failed, 0};
  }
}

}  // namespace platform
