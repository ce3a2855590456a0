// The bytes that open an answer on the wire: the status line and the header block, ended by the
// empty line. The HTTP server (server.cpp) writes them itself, ahead of the body it sends from
// memory or from a file, so one call of the system can take the headers and the body together.
// The fields go through Beast's own header container first, so what it adds, trims, orders or
// refuses (the Connection field of keep-alive, a value's surrounding white space, a field past
// its 64 KiB) is what it always was.
#pragma once

#include <string>

#include "service/http_message.h"

namespace service {

// The head of response for a request of HTTP version (10 or 11): its headers in the order the
// handler set them, "Content-Length" added (last) when the handler set none and the answer has a
// body (lengthIfNone bytes; not for HEAD, 1xx, 204 or 304), and the Connection field that says
// whether the connection stays open. Throws std::length_error for a field Beast cannot hold.
std::string AnswerHeadOf(const Response& response, unsigned version, bool keepAlive, bool head,
                         uint64_t lengthIfNone);

}  // namespace service
