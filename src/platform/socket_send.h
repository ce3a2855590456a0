// Writing bytes to a connected socket at once, as many as its buffer takes, without waiting: the
// HTTP server (service/server.cpp) writes each answer's head, and a body it holds in memory, this
// way first, and waits for room only when the socket is full. With more set, the system keeps
// the last partial segment back for the bytes that follow (a body sent from a file), so the
// client gets the head and the first piece of the body in one segment rather than a short
// segment of headers alone to wake up for (MSG_MORE on Linux). Windows' sockets of the server
// are overlapped ones that the server writes through its io_context: there the call is
// Unsupported and the server writes as it did.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_send.h"

namespace platform {

// Sends first and then second (either may be empty) on the socket (the native handle, as Asio
// gives it): Sent with how many bytes of the two the system took (none only when both are
// empty), WouldBlock when it took none for want of room, Failed when the connection is of no
// further use. Never blocks, never raises SIGPIPE and never throws.
FileSend SendBytesNow(intptr_t socket, std::string_view first, std::string_view second, bool more);

}  // namespace platform
