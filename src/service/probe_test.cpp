/*
 * Runs the probing and port-claiming functions against real sockets on loopback ports the system
 * picks, so no test relies on a fixed port being free. Scripted HTTP servers play foreign programs
 * and malformed helpers, while a real Server on a claimed Listener plays a running helper. The
 * tests build up from claiming one port, through asking one port, to walking a list of ports. Hit
 * counts on the scripted servers show which ports were asked, which the returned values alone
 * could not.
 */
#include "service/probe.h"
#include "service/listen.h"

#include <gtest/gtest.h>
#include <boost/asio.hpp>

#include <optional>

#include "fixtures/http_server.h"
#include "service/server.h"

namespace service {
namespace {

using fixtures::HttpServer;
using fixtures::Scripted;
using namespace std::chrono_literals;

Response jsonAnswer(std::string body) {
  Response response;
  response.Set("Content-Type", "application/json; charset=utf-8");
  // The length is taken before the body is moved into the response; after the move, body no longer
  // holds the text.
  response.Set("Content-Length", std::to_string(body.size()));
  response.Body = std::move(body);
  return response;
}

// A helper stand-in: a real server on a free port that answers hello as a helper does.
struct FakeHelper {
  // A member initializer cannot use ASSERT, so a failed claim is thrown with the system's message.
  // This runs while server is still being built and must not touch it.
  Listener listener() {
    auto l = ListenAt(0);
    if (!l) throw std::runtime_error(l.error());
    return std::move(*l);
  }
  Server server{
      listener(),
      {[](const Request& r) {
         if (r.Target != "/v1/hello") return Response{404, {}, ""};
         return jsonAnswer(
             R"({"app":"morvanta-helper","background":true,"kind":"app","os":"linux","version":"0.1.3"})");
       },
       [](const Request&) { return false; }}};
};

TEST(ListenAt, TheSecondListenerOnAPortIsRefused) {
  auto first = ListenAt(0);
  ASSERT_TRUE(first) << first.error();
  // The port must be the one really bound: asking again for 0 would get another free port, and the
  // second claim would succeed.
  ASSERT_NE(first->Port(), 0);
  auto second = ListenAt(first->Port());
  EXPECT_FALSE(second) << "a second socket listens on port " << first->Port();
  // Nor may another program's socket that asks to share the address.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor other(io);
  other.open(boost::asio::ip::tcp::v4());
  // Set before bind, because address sharing is decided when the socket is bound.
  other.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
  boost::system::error_code error;
  other.bind({boost::asio::ip::address_v4::loopback(), first->Port()}, error);
  // The refusal may come from bind or from listen, so listen is tried only when bind went through
  // and error keeps whichever failed.
  if (!error) other.listen(boost::asio::socket_base::max_listen_connections, error);
  EXPECT_TRUE(error) << "another program could bind port " << first->Port();
}

TEST(HelloAt, OnlyAHelpersHelloCounts) {
  HttpServer server;
  struct Case {
    std::string name;
    Scripted answer;
    std::optional<Hello> want;
  };
  // Status and content type do not matter, only the body. The long body exceeds the limit of 65536
  // bytes by its padding of 100000 alone. The cut-short one promises 100 bytes but sends 25 that
  // would parse as a valid hello, so only the incomplete read can reject it.
  const Case cases[] = {
      {"a helper",
       {200,
        R"({"app":"morvanta-helper","background":true,"kind":"app","os":"windows","version":"0.1.3","extra":[1]})"},
       Hello{"morvanta-helper", "0.1.3", "windows", true, "app", 0}},
      {"a helper before its first scan, error status, other content type",
       {503, R"({"app":"morvanta-helper","os":null,"version":"0.1.2"})", "text/html"},
       Hello{"morvanta-helper", "0.1.2", std::nullopt, false, "", 0}},
      {"an HTML page", {200, "<!doctype html><title>Router</title>", "text/html"}, std::nullopt},
      {"JSON without app", {200, R"({"version":"1.0"})"}, std::nullopt},
      {"another app", {200, R"({"app":"morvanta-helper2"})"}, std::nullopt},
      {"app of another type", {200, R"({"app":["morvanta-helper"]})"}, std::nullopt},
      {"a known key of another type",
       {200, R"({"app":"morvanta-helper","background":"yes"})"},
       std::nullopt},
      {"not an object", {200, R"(["morvanta-helper"])"}, std::nullopt},
      {"far too long",
       {200, R"({"app":"morvanta-helper","pad":")" + std::string(100000, 'x') + "\"}"},
       std::nullopt},
      {"cut short",
       {200,
        "",
        "",
        {},
        false,
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"app\":\"morvanta-helper\"}"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("/v1/hello", c.answer);
    auto hello = HelloAt(server.port(), 5s);
    // Stops the test on a mismatch, since the lines below dereference c.want whenever hello is
    // present.
    ASSERT_EQ(hello.has_value(), c.want.has_value());
    if (!hello) continue;
    EXPECT_EQ(hello->App, c.want->App);
    EXPECT_EQ(hello->Version, c.want->Version);
    EXPECT_EQ(hello->OS, c.want->OS);
    EXPECT_EQ(hello->Background, c.want->Background);
    EXPECT_EQ(hello->Kind, c.want->Kind);
    // The port comes from the one asked, not from the JSON, so the 0 in the table is never
    // compared.
    EXPECT_EQ(hello->Port, server.port());
  }
}

TEST(HelloAt, NothingListeningOrNoAnswer) {
  // Held in an optional so that the server can be destroyed mid-test, leaving the number of a port
  // that has just been closed.
  std::optional<HttpServer> gone(std::in_place);
  const uint16_t closed = gone->port();
  gone.reset();
  // Refused: none at once, long before the time-out.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(HelloAt(closed, 30s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

  // A server that reads the request and never answers: none once the time-out has passed.
  HttpServer silent;
  silent.on("/v1/hello", {200, "", "", {}, true});
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(HelloAt(silent.port(), 300ms));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 250ms);
  // After its deadline HelloAt may spend up to 2 s more letting cancelled handlers finish, so
  // about 2.3 s is still normal here.
  EXPECT_LT(took, 10s);
}

TEST(Listen, GoesPastForeignServersAndStopsAtAHelper) {
  HttpServer page;
  page.on("/v1/hello", {200, "<html>not here</html>", "text/html"});
  HttpServer json;
  json.on("/v1/hello", {200, R"({"status":"ok"})"});
  FakeHelper helper;
  HttpServer after;  // must never be probed
  after.on("/v1/hello", {200, R"({"app":"morvanta-helper"})"});

  // Foreign servers on the first ports: a listener on the next, free one.
  auto result = Listen({page.port(), json.port(), 0});
  ASSERT_TRUE(std::holds_alternative<Listener>(result));
  EXPECT_NE(std::get<Listener>(result).Port(), 0);
  // One hit each: a port that cannot be claimed is asked once and then passed over.
  EXPECT_EQ(page.hits("/v1/hello"), 1);
  EXPECT_EQ(json.hits("/v1/hello"), 1);

  // A helper holds a port: its Hello, and the ports after it are never tried.
  result = Listen({page.port(), helper.server.Port(), after.port()});
  ASSERT_TRUE(std::holds_alternative<Hello>(result));
  const auto& hello = std::get<Hello>(result);
  EXPECT_EQ(hello.Port, helper.server.Port());
  EXPECT_EQ(hello.Kind, "app");
  EXPECT_EQ(hello.OS, "linux");
  // This server's body would pass as a helper's hello, so zero hits show that the walk stopped at
  // the earlier helper.
  EXPECT_EQ(after.hits("/v1/hello"), 0);

  // Only foreign servers: the ports are taken.
  result = Listen({page.port(), json.port()});
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), kPortsTaken);

  // Running only asks and claims nothing; the 2 s apply to each port, not to the whole list.
  EXPECT_TRUE(Running({page.port(), helper.server.Port(), after.port()}, 2s));
  EXPECT_EQ(after.hits("/v1/hello"), 0);
  EXPECT_FALSE(Running({page.port(), json.port()}, 2s));
}

}  // namespace
}  // namespace service
