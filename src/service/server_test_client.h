// A small blocking HTTP client for the tests that talk to a server: raw bytes out, Beast's
// response parser in, every wait bounded so a broken server fails a test instead of hanging it.
// For tests only: the server's, Serve's and the serving mode's end-to-end tests include it.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace service::testclient {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Tcp = asio::ip::tcp;
using Answer = http::response<http::string_body>;

class Client {
 public:
  explicit Client(uint16_t port) {
    socket_.connect(Tcp::endpoint(asio::ip::address_v4::loopback(), port), error_);
  }
  bool connected() const { return !error_; }
  std::string error() const { return error_.message(); }

  bool send(std::string_view bytes) {
    beast::error_code error;
    asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), error);
    return !error;
  }

  // One answer, or none when none came whole within limit. head: the answer has no body.
  std::optional<Answer> read(bool head = false,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    parser.skip(head);
    bool done = false;
    beast::error_code result;
    http::async_read(socket_, buffer_, parser, [&](beast::error_code error, size_t) {
      done = true;
      result = error;
    });
    run(done, limit);
    if (!done || result) return std::nullopt;
    return parser.release();
  }

  // GET (or another method) of target with Host 127.0.0.1:port, then its answer.
  std::optional<Answer> get(uint16_t port, std::string_view target, std::string_view method = "GET",
                            std::string_view more = "") {
    std::string request = std::string(method) + " " + std::string(target) +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                          std::string(more) + "\r\n";
    if (!send(request)) return std::nullopt;
    return read(method == "HEAD");
  }

  // True when the server ends the connection (end of stream or reset) within limit; whatever
  // else arrives meanwhile is dropped.
  bool closedWithin(std::chrono::milliseconds limit) {
    bool done = false;
    buffer_.clear();
    std::function<void()> next = [&] {
      socket_.async_read_some(asio::buffer(scratch_), [&](beast::error_code error, size_t) {
        if (error) {
          done = true;
          return;
        }
        next();
      });
    };
    next();
    run(done, limit);
    return done;
  }

  // Every byte that arrives from now until the server ends the connection (bytes already read
  // past the last answer included), or none when it is still open after limit.
  std::optional<std::string> restUntilClosed(std::chrono::milliseconds limit) {
    std::string rest(static_cast<const char*>(buffer_.cdata().data()), buffer_.size());
    buffer_.clear();
    bool done = false;
    std::function<void()> next = [&] {
      socket_.async_read_some(asio::buffer(scratch_), [&](beast::error_code error, size_t n) {
        rest.append(scratch_, n);
        if (error) {
          done = true;
          return;
        }
        next();
      });
    };
    next();
    run(done, limit);
    if (!done) return std::nullopt;
    return rest;
  }

  Tcp::socket& socket() { return socket_; }

 private:
  void run(bool& done, std::chrono::milliseconds limit) {
    io_.restart();
    io_.run_for(limit);
    if (done) return;
    beast::error_code ignored;
    socket_.cancel(ignored);
    io_.restart();
    io_.run_for(std::chrono::seconds(2));
  }

  asio::io_context io_;
  Tcp::socket socket_{io_};
  beast::error_code error_;
  beast::flat_buffer buffer_;
  char scratch_[16384];
};

}  // namespace service::testclient
