// POSIX stop signals through Asio's signal set, on a thread of its own: Asio's handler only
// writes to a pipe, so nothing unsafe runs inside the signal handler, and the default actions
// come back when the set goes.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <thread>

#include "platform/stop.h"
#include "platform/stop_signals.h"

namespace platform {

struct StopSignals::Impl {
  boost::asio::io_context io;
  boost::asio::signal_set signals{io, SIGINT, SIGTERM};
  std::thread watcher;
};

StopSignals::StopSignals(platform::StopSource stop) : impl_(std::make_unique<Impl>()) {
  impl_->signals.async_wait([stop](const boost::system::error_code& ec, int) mutable {
    if (!ec) stop.request_stop();
  });
  impl_->watcher = std::thread([io = &impl_->io] { io->run(); });
}

StopSignals::~StopSignals() {
  impl_->io.stop();
  impl_->watcher.join();
}

void StopSignals::Finished() {}

}  // namespace platform
