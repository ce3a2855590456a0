#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <optional>

#include "fixtures/http_server.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using fixtures::HttpServer;
using fixtures::Scripted;

TEST(HttpGet, StatusBodyAndLimit) {
  HttpServer server;
  server.on("/ok", {200, "hello"});
  server.on("/gone", {404, "no such page", "text/html"});
  server.on("/error", {500, "oops"});
  server.on("/exact", {200, std::string(1000, 'x')});
  server.on("/over", {200, std::string(1001, 'y')});
  server.on("/big", {200, std::string(3 << 20, 'z')});
  server.on("/moved", {302, "", "text/plain", {{"Location", "/ok"}}});
  server.on("/q?a=1&b=2", {200, "query kept"});

  struct Case {
    std::string target;
    int status;
    std::string body;
    bool cut;
  };
  const Case cases[] = {
      {"/ok", 200, "hello", false},
      {"/gone", 404, "no such page", false},
      {"/error", 500, "oops", false},
      {"/unscripted", 404, "not found", false},
      {"/exact", 200, std::string(1000, 'x'), false},
      {"/over", 200, std::string(1000, 'y'), true},
      // Far over the limit: reading stops there, it does not wait for the rest.
      {"/big", 200, std::string(1000, 'z'), true},
      {"/moved", 200, "hello", false},
      {"/q?a=1&b=2", 200, "query kept", false},
  };
  for (const auto& c : cases) {
    auto answer = HttpGet(server.origin() + c.target, 10s, 1000);
    ASSERT_TRUE(answer) << c.target << ": " << answer.error();
    EXPECT_EQ(answer->Status, c.status) << c.target;
    EXPECT_EQ(answer->Body, c.body) << c.target;
    EXPECT_EQ(answer->Cut, c.cut) << c.target;
  }
  EXPECT_EQ(server.hits("/ok"), 2);  // once directly, once through the redirect
}

TEST(HttpGet, FailuresAreErrors) {
  std::optional<HttpServer> gone(std::in_place);
  const std::string closedOrigin = gone->origin();
  gone.reset();  // nothing listens on that port any more

  HttpServer server;
  server.on("/plain", {200, "not tls"});
  // The connection ends before the promised body does: not an answer, even though what came
  // may look whole.
  server.on("/broken", {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"windows\":{}}"});
  server.on("/broken-chunks", {.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                      "5\r\n{\"a\":\r\n"});
  server.on("/garbage", {.raw = "this is not HTTP at all\r\n\r\n"});
  const std::string tlsToPlain = "https://127.0.0.1:" + std::to_string(server.port()) + "/plain";

  for (const std::string& url :
       {closedOrigin + "/x", tlsToPlain, server.origin() + "/broken", server.origin() + "/garbage",
        std::string("ftp://127.0.0.1/x"), std::string("not a url")}) {
    auto answer = HttpGet(url, 5s, 1000);
    EXPECT_FALSE(answer) << url << " gave status " << (answer ? answer->Status : 0);
  }
}

TEST(HttpGet, ServerThatStopsAnsweringTimesOut) {
  HttpServer server;
  server.on("/silent", {.silent = true});
  // The headers come, the body never does.
  server.on("/stalled", {.silent = true, .raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{"});
  for (const char* target : {"/silent", "/stalled"}) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = HttpGet(server.origin() + target, 500ms, 1000);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(answer) << target;
    EXPECT_EQ(server.hits(target), 1) << target;
    // The time-out must end the wait; a generous bound, so a slow machine does not fail it.
    EXPECT_LT(waited, 8s) << target;
  }
}

}  // namespace
}  // namespace platform
