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

}  // namespace

std::optional<Hello> HelloAt(uint16_t port, std::chrono::milliseconds timeout) {
  asio::io_context io;
  Tcp::socket socket(io);
  beast::flat_buffer buffer;
  http::request<http::empty_body> request(http::verb::get, "/v1/hello", 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::connection, "close");
  http::response_parser<http::string_body> parser;
  parser.body_limit(kHelloBodyLimit);
  bool done = false, ok = false;

  socket.async_connect(
      Tcp::endpoint(asio::ip::address_v4::loopback(), port), [&](beast::error_code error) {
        if (error) {
          done = true;
          return;
        }
        http::async_write(socket, request, [&](beast::error_code e, size_t) {
          if (e) {
            done = true;
            return;
          }
          http::async_read(socket, buffer, parser, [&](beast::error_code r, size_t) {
            ok = !r;
            done = true;
          });
        });
      });
  // One deadline for connect, send, headers and body, kept by running the io_context until it
  // rather than by a timer: a probe makes an io_context of its own, and under Wine a timer on
  // such a short-lived io_context now and then crashed or hung the probe.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done && !io.stopped() && std::chrono::steady_clock::now() < deadline)
    io.run_one_until(deadline);
  beast::error_code ignored;
  if (!done) {
    // Too late: closing the socket ends what is under way; its handlers then run to their end.
    socket.close(ignored);
    io.restart();
    io.run_for(std::chrono::seconds(2));
  } else {
    socket.shutdown(Tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }
  if (!ok) return std::nullopt;
  auto hello = helloOf(parser.get().body());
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
