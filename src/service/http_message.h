// The request and response records that pass between the HTTP server and the handler. The
// server (server.cpp) turns the bytes of a connection into a Request and a Response back into
// bytes; the handler (Helper::ServeHTTP) is a plain function from one to the other, so its tests
// need no socket. SetStandardHeaders and BodyOf are the helpers both sides and the tests share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/file_of.h"

namespace service {

struct Request {
  std::string Method;                       // as sent: "GET", "HEAD", "OPTIONS", ...
  std::string Target;                       // the request-target as sent, path and query
  std::string Host;                         // the "Host" header; empty when absent
  std::optional<std::string> Origin;        // the first "Origin" value; "" when present but empty
  std::optional<std::string> SecFetchSite;  // the first "Sec-Fetch-Site" value
  bool TLS = false;                         // the connection is TLS (never, in this program)
  uint16_t LocalPort = 0;  // the port of the local address the connection was accepted on
};

struct Response {
  int Status = 200;
  // In the order first set; Set replaces a value set before, so no header stands twice.
  std::vector<std::pair<std::string, std::string>> Headers;
  // The bytes to send, in one of three forms (at most one is set): Body, owned by this answer;
  // Shared, bytes that many answers send as they stand (the list of one scan), never copied;
  // File, a range of an open file that the server sends from disk in bounded pieces. For HEAD
  // the handler sets none of them and "Content-Length" still gives the length the GET would
  // have sent; the server writes the headers as they stand.
  std::string Body;
  std::shared_ptr<const std::string> Shared;
  std::optional<fonts::FileRange> File;

  void Set(std::string_view name, std::string value) {
    for (auto& [n, v] : Headers)
      if (n == name) {
        v = std::move(value);
        return;
      }
    Headers.emplace_back(std::string(name), std::move(value));
  }
  // The value of a header set before, or none. Names are compared exactly.
  const std::string* Get(std::string_view name) const {
    for (auto& [n, v] : Headers)
      if (n == name) return &v;
    return nullptr;
  }
};

// Sets the two headers every answer carries, refusals and failures included: no cache keeps it
// ("Cache-Control: no-store") and no browser guesses its type ("X-Content-Type-Options:
// nosniff"). The handler sets them first on each answer; the server on its own refusals.
void SetStandardHeaders(Response& response);

// The bytes a response's body holds, whichever form it has: a file range is read whole, and
// gives "" when the file can no longer give all of it. For tests and tools; the server streams.
std::string BodyOf(const Response& response);

}  // namespace service
