// Probing a loopback port for a helper: one Beast client per probe, one deadline for the whole
// exchange, straight to 127.0.0.1 (no proxy, no name to resolve).
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <nlohmann/json.hpp>

#include "service/probe.h"

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Tcp = asio::ip::tcp;

namespace {

// A hello answer is a few dozen bytes; anything far larger is not a helper's.
constexpr uint64_t kHelloBodyLimit = 64 * 1024;

// The Hello in body, or none when it is not a helper's hello: not JSON, not an object, "app" not
// "morvanta-helper", or a known key with a value of the wrong type.
std::optional<Hello> helloOf(const std::string& body) {
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  Hello hello;
  auto text = [&](const char* key, std::string& out) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!text("app", hello.App) || hello.App != kAppName) return std::nullopt;
  if (!text("version", hello.Version) || !text("kind", hello.Kind)) return std::nullopt;
  if (auto it = json.find("os"); it != json.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    hello.OS = it->get<std::string>();
  }
  if (auto it = json.find("background"); it != json.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    hello.Background = it->get<bool>();
  }
  return hello;
}

// One probe's exchange. Its handlers hold it by pointer rather than reaching into the caller's
// frame, so that an exchange whose last completion never comes can be let go of whole (below).
struct Exchange {
  asio::io_context io;
  Tcp::socket socket{io};
  beast::flat_buffer buffer;
  http::request<http::empty_body> request;
  http::response_parser<http::string_body> parser;
  bool inFlight = false;  // an operation was started and its handler has not run yet
  bool done = false, ok = false;
};

// Connects, sends the request and reads the answer, each step started by the one before; the
// last handler to run marks the exchange done.
void start(Exchange* x, uint16_t port) {
  x->inFlight = true;
  x->socket.async_connect(
      Tcp::endpoint(asio::ip::address_v4::loopback(), port), [x](beast::error_code error) {
        if (error) {
          x->inFlight = false;
          x->done = true;
          return;
        }
        http::async_write(x->socket, x->request, [x](beast::error_code e, size_t) {
          if (e) {
            x->inFlight = false;
            x->done = true;
            return;
          }
          http::async_read(x->socket, x->buffer, x->parser, [x](beast::error_code r, size_t) {
            x->inFlight = false;
            x->ok = !r;
            x->done = true;
          });
        });
      });
}

// Ends an exchange that is not done at its deadline: closing the socket ends what is under way,
// and its handler then runs to its end within a grace. False when it never reported back (seen
// under Wine on a loaded machine): the caller must then let the exchange go, because on Windows
// an io_context's destructor waits for every started operation to complete, so destroying this
// one would hang the caller for good.
bool cancelled(Exchange& x) {
  beast::error_code ignored;
  x.socket.close(ignored);
  x.io.restart();
  const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (x.inFlight && !x.io.stopped() && std::chrono::steady_clock::now() < grace)
    x.io.run_one_until(grace);
  return !x.inFlight;
}

}  // namespace

std::optional<Hello> HelloAt(uint16_t port, std::chrono::milliseconds timeout) {
  auto owned = std::make_unique<Exchange>();
  Exchange* x = owned.get();
  x->request = {http::verb::get, "/v1/hello", 11};
  x->request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  x->request.set(http::field::connection, "close");
  x->parser.body_limit(kHelloBodyLimit);
  start(x, port);
  // One deadline for connect, send, headers and body, kept by running the io_context until it
  // rather than by a timer: a probe makes an io_context of its own, and under Wine a timer on
  // such a short-lived io_context now and then crashed or hung the probe.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!x->done && !x->io.stopped() && std::chrono::steady_clock::now() < deadline)
    x->io.run_one_until(deadline);
  if (!x->done) {
    if (!cancelled(*x)) {
      // A few kilobytes for a probe that already failed; its io_context is never run again.
      (void)owned.release();
      return std::nullopt;
    }
  } else {
    beast::error_code ignored;
    x->socket.shutdown(Tcp::socket::shutdown_both, ignored);
    x->socket.close(ignored);
  }
  if (!x->ok) return std::nullopt;
  auto hello = helloOf(x->parser.get().body());
  if (hello) hello->Port = port;
  return hello;
}

std::optional<Hello> Running(const std::vector<uint16_t>& ports,
                             std::chrono::milliseconds timeout) {
  for (uint16_t port : ports)
    if (auto hello = HelloAt(port, timeout)) return hello;
  return std::nullopt;
}

}  // namespace service
