// Listening and probing: whether a helper already answers on a loopback port (HelloAt,
// Running), claiming the first free port of a list (Listen), and serving a Helper on it until
// the stop (Serve). IPv4 127.0.0.1 only. The serving loop (app/serve.cpp) and the entry use
// nothing else of the service directly.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>
#include "platform/stop.h"

#include "service/hello.h"
#include "service/helper.h"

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

// The Hello of the helper answering GET /v1/hello on 127.0.0.1:port within timeout, or none.
std::optional<Hello> HelloAt(uint16_t port, std::chrono::milliseconds timeout);
// The Hello of the first helper that answers, ports tried in order; none when none does.
std::optional<Hello> Running(const std::vector<uint16_t>& ports, std::chrono::milliseconds timeout);

// Listens on 127.0.0.1 at port (0: any free port), never sharing the port with another socket;
// the error is the system's message.
std::expected<Listener, std::string> ListenAt(uint16_t port);

inline constexpr const char* portsTaken = "ports taken by other programs";
// One of three outcomes: a listener (with its port), the Hello of a helper that holds a port
// of the list, or the error portsTaken.
using ListenResult = std::variant<Listener, Hello, std::string>;
ListenResult Listen(const std::vector<uint16_t>& ports);

// Serves plain HTTP for helper on listener until stop is requested; then closes the listener at
// once, gives requests in progress 2 s of grace in the background and returns none. Any other
// end gives the server's error.
std::optional<std::string> Serve(std::shared_ptr<Helper> helper, Listener listener,
                                 platform::StopToken stop);

}  // namespace service
