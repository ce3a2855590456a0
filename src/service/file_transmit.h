// File answers sent by one asynchronous system call per piece, where the system has one whose
// completion comes back through the I/O threads' io_context: TransmitFile on Windows, on the
// connection's own socket. The session (server.cpp) calls StartTransmit piece by piece, checks
// between pieces that the file is unchanged, and keeps the idle deadline per piece; where
// TransmitsFiles() is false it sends with platform::SendFilePiece on a non-blocking socket
// instead, and where the call says Unsupported it reads and writes the file in small pieces.
//
// TransmitPieceAfter is the rule for the size of the next piece, the same on every system.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/read_only_file.h"

namespace service {

enum class TransmitOutcome {
  Sent,         // bytes were sent; 0 bytes means the file ends before the offset (it has shrunk)
  Unsupported,  // nothing was sent: this system or this pair of handles cannot send the file
  Failed,       // the socket or the file failed, or the socket was closed under the call
};

struct Transmitted {
  TransmitOutcome outcome = TransmitOutcome::Failed;
  int64_t bytes = 0;
};

// Whether this build sends file answers with StartTransmit.
bool TransmitsFiles();

// Starts sending count bytes (1 to 4 GiB - 1) of file from offset to socket as one operation;
// done is called once, on the socket's executor, when all were sent or the call failed, never
// from within StartTransmit (and not at all when no memory could be had for the operation: the
// caller's idle deadline ends the connection then). The file and the socket must outlive the call
// (the session holds both until done runs). Cancelling the socket's operations ends the call
// with Failed; under Wine closing the socket alone does not (the call goes on until the peer
// closes), so the session cancels before it closes. Never throws.
void StartTransmit(boost::asio::ip::tcp::socket& socket, const platform::ReadOnlyFile& file,
                   int64_t offset, int64_t count, std::function<void(Transmitted)> done);

// How many pieces StartTransmit has sent (bytes > 0) in this process, for the tests that show
// file answers took this path.
uint64_t TransmittedPieces();

// For the tests of the session's read loop, which sends a file answer where the system's call
// cannot: while refused, StartTransmit sends nothing and answers Unsupported, as such a system
// would. Process-wide; the program never calls it.
void RefuseTransmits(bool refuse);

// The sizes of a piece. One call's completion is the only progress a session sees, so the
// idle deadline is measured per piece: a piece must be small enough that a slow reader that
// keeps reading finishes it well within the deadline, and large enough that a fast one pays
// little per call.
inline constexpr int64_t kFirstTransmitPiece = 1 << 20;
inline constexpr int64_t kLeastTransmitPiece = 64 * 1024;
inline constexpr int64_t kMostTransmitPiece = 4 << 20;

// The size of the piece after one of size piece that took took, with the idle deadline
// deadline: twice as large after a piece that took less than an eighth of the deadline, half as
// large after one that took more than a quarter, else the same; within the least and the most.
int64_t TransmitPieceAfter(int64_t piece, std::chrono::nanoseconds took,
                           std::chrono::nanoseconds deadline);

}  // namespace service
