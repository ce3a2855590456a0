// TransmitFile as an overlapped operation of the socket's io_context: Asio's overlapped_ptr
// carries the completion handler, the system queues the completion to the I/O completion port
// the socket is bound to, and the handler runs on the socket's executor (the session's strand).
//
// The file's own handle is used as it is, not overlapped: with an OVERLAPPED given, TransmitFile
// reads from its Offset/OffsetHigh and never from the handle's file pointer, so no
// SetFilePointerEx is needed (it would be shared state between answers from one open file), and
// no second handle is opened (the path may name another file by now than the one whose length
// and stamp the answer was given).
#include <mswsock.h>
#include <windows.h>
#include <winsock2.h>

#include <boost/asio/post.hpp>
#include <boost/asio/windows/overlapped_ptr.hpp>

#include <atomic>

#include "service/file_transmit.h"

namespace service {

namespace {

std::atomic<uint64_t> transmittedPieces{0};
std::atomic<bool> refused{false};

// The errors that say the system cannot send this file on this socket, rather than that the
// socket or the file failed: the session reads and writes the file instead.
bool unsupported(DWORD code) {
  switch (code) {
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED:
    case WSAEOPNOTSUPP:
    case WSAEINVAL:
      return true;
    default:
      return false;
  }
}

Transmitted outcomeOf(const boost::system::error_code& error, size_t bytes) {
  if (!error) return {TransmitOutcome::Sent, static_cast<int64_t>(bytes)};
  // A failure after some bytes went cannot be taken back by sending them again another way.
  if (bytes == 0 && unsupported(static_cast<DWORD>(error.value())))
    return {TransmitOutcome::Unsupported, 0};
  return {TransmitOutcome::Failed, static_cast<int64_t>(bytes)};
}

}  // namespace

bool TransmitsFiles() {
  return true;
}

void StartTransmit(boost::asio::ip::tcp::socket& socket, const platform::ReadOnlyFile& file,
                   int64_t offset, int64_t count, std::function<void(Transmitted)> done) {
  auto finish = [done = std::move(done)](boost::system::error_code error, size_t bytes) {
    const Transmitted result = outcomeOf(error, bytes);
    if (result.outcome == TransmitOutcome::Sent && result.bytes > 0) ++transmittedPieces;
    done(result);
  };
  try {
    if (refused.load()) {
      boost::asio::post(socket.get_executor(), [finish = std::move(finish)]() mutable {
        finish(boost::asio::error::operation_not_supported, 0);
      });
      return;
    }
    if (count <= 0 || count > int64_t{MAXDWORD} || offset < 0) {
      boost::asio::post(socket.get_executor(),
                        [finish = std::move(finish)]() mutable { finish({}, 0); });
      return;
    }
    boost::asio::windows::overlapped_ptr overlapped(socket.get_executor(), std::move(finish));
    OVERLAPPED* where = overlapped.get();
    where->Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    where->OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    // nNumberOfBytesPerSend 0: the system's own block size.
    const BOOL ok =
        ::TransmitFile(socket.native_handle(), reinterpret_cast<HANDLE>(file.nativeHandle()),
                       static_cast<DWORD>(count), 0, where, nullptr, 0);
    const DWORD code = ::WSAGetLastError();
    if (!ok && code != ERROR_IO_PENDING && code != WSA_IO_PENDING) {
      // It failed at once, so no completion will be queued: the handler is posted instead.
      overlapped.complete(boost::system::error_code(static_cast<int>(code),
                                                    boost::asio::error::get_system_category()),
                          0);
    } else {
      // Under way (or done at once: the completion is queued to the port all the same).
      overlapped.release();
    }
  } catch (...) {
    // No memory for the operation: the handler went with the object that failed to be made,
    // so nothing will answer; the session's idle deadline closes the connection.
  }
}

uint64_t TransmittedPieces() {
  return transmittedPieces.load();
}

void RefuseTransmits(bool refuse) {
  refused.store(refuse);
}

}  // namespace service
