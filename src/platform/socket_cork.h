// Holding back a connection's partial segments while an answer is put together from more than
// one call (its headers written, then its body sent from a file), so that the client gets the
// headers and the first bytes of the body in one segment rather than a short segment of headers
// alone to wake up for. TCP_CORK on Linux; nothing on Windows, whose TransmitFile is given
// the headers' turn by the system itself. Called by the HTTP server (service/server.cpp) around
// its file answers.
#pragma once

#include <cstdint>

namespace platform {

// Holds partial segments back on the connected socket (the native handle, as Asio gives it)
// while hold is true; setting it false sends what was held at once. Best effort: a socket that
// refuses sends as before.
void HoldPartialSegments(intptr_t socket, bool hold);

}  // namespace platform
