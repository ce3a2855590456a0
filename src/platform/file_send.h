// Sending a range of an open file to a connected socket without the bytes passing through the
// program's memory, where the system can do that (sendfile(2) on Linux). The HTTP server's file
// answers (service/server.cpp) call it piece by piece on a non-blocking socket and wait for the
// socket themselves; where the system has no such call the answer is Unsupported and the server
// reads the file in bounded pieces instead. (Windows sends files by an asynchronous call of its
// own, started by the server on its io_context: service/file_transmit.h.)
#pragma once

#include <cstdint>

#include "platform/read_only_file.h"

namespace platform {

enum class SendOutcome {
  Sent,         // bytes were sent; 0 bytes means the file ends before offset (it has shrunk)
  WouldBlock,   // the socket's buffer is full: wait until it can be written, then call again
  Unsupported,  // this system (or this pair of handles) cannot send a file: read and write it
  Failed,       // the socket or the file failed; the connection is of no further use
};

struct FileSend {
  SendOutcome outcome = SendOutcome::Failed;
  int64_t bytes = 0;  // how many were sent, for Sent
};

// Sends at most count bytes of file, from offset, to the socket (a descriptor on POSIX, a SOCKET
// on Windows), which must be non-blocking. Never blocks and never throws.
FileSend SendFilePiece(intptr_t socket, const ReadOnlyFile& file, int64_t offset, int64_t count);

// Keeps SIGPIPE blocked in the calling thread for the rest of its life, so that SendFilePiece on
// it needs no change of the signal mask per call (three system calls fewer per piece). The HTTP
// server's I/O threads call it first. Nothing on Windows.
void QuietPipeInThisThread();

}  // namespace platform
