// What a Listener holds: the listening socket and the io_context it belongs to. The server runs
// that io_context, because on Windows a socket bound to one I/O completion port cannot move to
// another. Included by listen.cpp and server.cpp only.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>

#include "service/listen.h"

namespace service {

struct Listener::Impl {
  std::shared_ptr<boost::asio::io_context> io = std::make_shared<boost::asio::io_context>();
  boost::asio::ip::tcp::acceptor acceptor{*io};
};

}  // namespace service
