// Claiming a port: a listening socket on 127.0.0.1 that no other program can share, and the
// walk over the port list that tells a free port from one held by a helper or by something else.
#include <boost/asio.hpp>

#include "platform/socket_use.h"
#include "service/listen.h"
#include "service/listen_impl.h"
#include "service/probe.h"

namespace service {

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

Listener::Listener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Listener::Listener(Listener&&) noexcept = default;
Listener& Listener::operator=(Listener&&) noexcept = default;
Listener::~Listener() = default;

uint16_t Listener::Port() const {
  boost::system::error_code error;
  auto endpoint = impl_->acceptor.local_endpoint(error);
  return error ? 0 : endpoint.port();
}

std::expected<Listener, std::string> ListenAt(uint16_t port) {
  auto impl = std::make_unique<Listener::Impl>();
  auto& acceptor = impl->acceptor;
  const Tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  boost::system::error_code error;
  acceptor.open(endpoint.protocol(), error);
  if (error) return std::unexpected(error.message());
  // Exclusive use on Windows, SO_REUSEADDR on Linux (platform/socket_use.h says why); Asio's
  // open() sets neither.
  if (auto held = platform::HoldPortAlone(static_cast<uintptr_t>(acceptor.native_handle())); !held)
    return std::unexpected(held.error());
  acceptor.bind(endpoint, error);
  if (error) return std::unexpected(error.message());
  acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return std::unexpected(error.message());
  return Listener(std::move(impl));
}

ListenResult Listen(const std::vector<uint16_t>& ports) {
  for (uint16_t port : ports) {
    auto listener = ListenAt(port);
    if (listener) return std::move(*listener);
    if (auto hello = HelloAt(port, std::chrono::seconds(2))) return *hello;
  }
  return std::string(kPortsTaken);
}

}  // namespace service
