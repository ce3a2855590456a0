// Linux sends file answers with sendfile(2) on a non-blocking socket (platform/file_send.h),
// which the session drives itself; there is no asynchronous call to start here.
#include <boost/asio/post.hpp>

#include "service/file_transmit.h"

namespace service {

bool TransmitsFiles() {
  return false;
}

void StartTransmit(boost::asio::ip::tcp::socket& socket, const platform::ReadOnlyFile&, int64_t,
                   int64_t, std::function<void(Transmitted)> done) {
  boost::asio::post(socket.get_executor(), [done = std::move(done)] {
    done({TransmitOutcome::Unsupported, 0});
  });
}

uint64_t TransmittedPieces() {
  return 0;
}

void RefuseTransmits(bool) {}

}  // namespace service
