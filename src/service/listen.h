// The listener of the local service: a TCP socket on 127.0.0.1 at one port that no other
// program shares (ListenAt), and the walk over the port list that tells a free port from one
// held by a helper or by something else (Listen). IPv4 only. The server (server.h) takes a
// Listener; the service wiring (app/service_wiring.cpp) claims one for the serving loop, and the
// service's and the end-to-end tests claim their own.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "service/hello.h"

namespace service {

// A TCP socket listening on 127.0.0.1 at one port. Owns the socket; movable.
class Listener {
 public:
  struct Impl;
  explicit Listener(std::unique_ptr<Impl> impl);
  Listener(Listener&&) noexcept;
  Listener& operator=(Listener&&) noexcept;
  ~Listener();
  uint16_t Port() const;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Listens on 127.0.0.1 at port (0: any free port), never sharing the port with another socket;
// the error is the system's message.
std::expected<Listener, std::string> ListenAt(uint16_t port);

inline constexpr const char* kPortsTaken = "ports taken by other programs";
// One of three outcomes: a listener (with its port), the Hello of a helper that holds a port
// of the list (asked with HelloAt of probe.h), or the error kPortsTaken.
using ListenResult = std::variant<Listener, Hello, std::string>;
ListenResult Listen(const std::vector<uint16_t>& ports);

}  // namespace service
