#include "service/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/stop.h"
#include "service/server_test_client.h"

namespace service {
namespace {

using testclient::Answer;
using testclient::Client;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Tcp = asio::ip::tcp;

Response textAnswer(int status, std::string body) {
  Response response;
  response.Status = status;
  response.Set("Content-Type", "text/plain");
  response.Set("Content-Length", std::to_string(body.size()));
  response.Body = std::move(body);
  return response;
}

Listener freeListener() {
  auto listener = ListenAt(0);
  if (!listener) throw std::runtime_error(listener.error());
  return std::move(*listener);
}

// A gate that holds blocking requests until the test opens it (or a safety limit passes).
struct Gate {
  std::promise<void> opened;
  std::shared_future<void> wait = opened.get_future().share();
  std::atomic<int> held{0};
  void open() { opened.set_value(); }
  void pass() {
    ++held;
    wait.wait_for(std::chrono::seconds(30));
  }
  bool heldWithin(int n, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (held.load() < n && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return held.load() >= n;
  }
};

TEST(ServerRequest, WhatTheHandlerIsGivenAndWhatGoesOnTheWire) {
  std::mutex mu;
  std::vector<Request> seen;
  Server server(freeListener(), {[&](const Request& request) {
                                   {
                                     std::lock_guard lock(mu);
                                     seen.push_back(request);
                                   }
                                   if (request.Target == "/empty") {
                                     Response r;
                                     r.Status = 204;
                                     r.Set("Vary", "Origin");
                                     return r;
                                   }
                                   if (request.Method == "HEAD") {
                                     Response r;
                                     r.Set("Content-Length", "12345");
                                     return r;
                                   }
                                   Response r = textAnswer(200, "body of " + request.Target);
                                   r.Set("X-Zeta", "1");
                                   r.Set("X-Alpha", "2");
                                   return r;
                                 },
                                 [](const Request&) { return false; }});
  const uint16_t port = server.Port();
  const std::string host = "127.0.0.1:" + std::to_string(port);

  struct Case {
    std::string wire;  // the request's bytes
    Request want;
    int status;
    std::string contentLength;  // as answered; "" for none, "*" for the body's length
  };
  const Case cases[] = {
      {"GET /v1/hello?x=1 HTTP/1.1\r\nHost: " + host + "\r\n\r\n",
       {"GET", "/v1/hello?x=1", host, std::nullopt, std::nullopt, false, port},
       200,
       "*"},
      {"GET /a HTTP/1.1\r\nHost: LOCALHOST:1\r\nOrigin: https://one.example\r\n"
       "Origin: https://two.example\r\nSec-Fetch-Site: cross-site\r\n\r\n",
       {"GET", "/a", "LOCALHOST:1", "https://one.example", "cross-site", false, port},
       200,
       "*"},
      {"GET /a HTTP/1.1\r\nOrigin:\r\n\r\n",
       {"GET", "/a", "", "", std::nullopt, false, port},
       200,
       "*"},
      {"HEAD /file HTTP/1.1\r\nHost: " + host + "\r\n\r\n",
       {"HEAD", "/file", host, std::nullopt, std::nullopt, false, port},
       200,
       "12345"},
      {"OPTIONS /empty HTTP/1.1\r\nHost: " + host + "\r\n\r\n",
       {"OPTIONS", "/empty", host, std::nullopt, std::nullopt, false, port},
       204,
       ""},
      {"BREW /pot HTTP/1.1\r\nHost: " + host + "\r\n\r\n",
       {"BREW", "/pot", host, std::nullopt, std::nullopt, false, port},
       200,
       "*"},
  };
  // All on one kept-alive connection: each answer must end where its Content-Length says.
  Client client(port);
  ASSERT_TRUE(client.connected()) << client.error();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    const size_t before = seen.size();
    ASSERT_TRUE(client.send(c.wire));
    auto answer = client.read(c.want.Method == "HEAD" || c.status == 204);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result_int(), c.status);
    auto length = answer->find(http::field::content_length);
    const std::string wantLength = c.contentLength == "*"
                                       ? std::to_string(("body of " + c.want.Target).size())
                                       : c.contentLength;
    EXPECT_EQ(length == answer->end() ? "" : std::string(length->value()), wantLength);
    std::lock_guard lock(mu);
    ASSERT_EQ(seen.size(), before + 1);
    const Request& got = seen.back();
    EXPECT_EQ(got.Method, c.want.Method);
    EXPECT_EQ(got.Target, c.want.Target);
    EXPECT_EQ(got.Host, c.want.Host);
    EXPECT_EQ(got.Origin, c.want.Origin);
    EXPECT_EQ(got.SecFetchSite, c.want.SecFetchSite);
    EXPECT_EQ(got.LocalPort, c.want.LocalPort);
    if (c.status == 200 && c.want.Method != "HEAD") {
      EXPECT_EQ(answer->body(), "body of " + c.want.Target);
      // Headers go out in the order the handler set them.
      std::vector<std::string> names;
      for (auto& field : *answer) names.emplace_back(field.name_string());
      const std::vector<std::string> order = {"Content-Type", "Content-Length", "X-Zeta",
                                              "X-Alpha"};
      EXPECT_TRUE(std::search(names.begin(), names.end(), order.begin(), order.end()) !=
                  names.end());
    }
  }
}

// Every shape of head a client may send: what the server answers, whether the handler saw it,
// whether the connection goes on; after each, on a new connection, hello is answered at once,
// so no case ended or stalled the service. A refused or closing answer is the last thing on its
// connection: the bytes after the head (a smuggled second request) are never answered.
TEST(ServerRequest, RefusalsBodiesFramingAndLargeHeads) {
  std::atomic<int> calls{0};
  std::mutex mu;
  std::string lastHost;
  Server server(freeListener(), {[&](const Request& request) {
                                   ++calls;
                                   std::lock_guard lock(mu);
                                   lastHost = request.Host;
                                   return textAnswer(200, "ok " + request.Target);
                                 },
                                 [](const Request&) { return false; }});
  const uint16_t port = server.Port();
  const std::string hostValue = "127.0.0.1:" + std::to_string(port);
  const std::string host = "Host: " + hostValue + "\r\n";
  auto cookies = [](size_t size) {
    std::string text = "Cookie: ";
    for (int i = 0; text.size() < size; ++i)
      text += "name" + std::to_string(i) + "=" + std::string(100, 'v') + "; ";
    return text + "\r\n";
  };
  auto fields = [](int count, bool tiny) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += tiny ? "a:b\r\n" : "X-Small-" + std::to_string(10000 + i) + ": v\r\n";
    return text;
  };
  const std::string smuggled = "GET /smuggled HTTP/1.1\r\n" + host + "\r\n";
  const std::string bad = R"({"error":"bad_request"})";
  const std::string large = R"({"error":"headers_too_large"})";

  struct Case {
    std::string name;
    std::string wire;
    int status;
    bool handled;  // the handler gave the answer
    bool closed;   // the connection ends after the answer
    std::string error;
    std::optional<std::string> seenHost = std::nullopt;  // the Host the handler was given
  };
  const Case cases[] = {
      {"garbage", "\x16\x03\x01 hello\r\n\r\n", 400, false, true, bad},
      {"bad header line", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", 400, false, true, bad},
      {"48 KiB of cookies", "GET / HTTP/1.1\r\n" + host + cookies(48 * 1024) + "\r\n", 200, true,
       false, ""},
      {"1 MiB of headers", "GET / HTTP/1.1\r\n" + host + cookies(1 << 20) + "\r\n", 431, false,
       true, large},
      {"a 65,000-byte value",
       "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(65000, 'a') + "\r\n\r\n", 200, true,
       false, ""},
      {"a 70,000-byte value",
       "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(70000, 'a') + "\r\n\r\n", 431, false,
       true, large},
      {"a 70,000-byte cookie",
       "GET / HTTP/1.1\r\n" + host + "Cookie: a=" + std::string(70000, 'a') + "\r\n\r\n", 431,
       false, true, large},
      {"a 70,000-byte target", "GET /" + std::string(70000, 't') + " HTTP/1.1\r\n" + host + "\r\n",
       431, false, true, large},
      {"a 1 MiB request line",
       "GET /" + std::string(1 << 20, 't') + " HTTP/1.1\r\n" + host + "\r\n", 431, false, true,
       large},
      {"10,000 small headers", "GET / HTTP/1.1\r\n" + host + fields(10000, false) + "\r\n", 431,
       false, true, large},
      {"10,000 tiny headers", "GET / HTTP/1.1\r\n" + host + fields(10000, true) + "\r\n", 200, true,
       false, ""},
      {"two Host fields", "GET / HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n", 400, false,
       true, bad},
      {"two equal Host fields", "GET / HTTP/1.1\r\n" + host + host + "\r\n", 400, false, true, bad},
      {"xchunked", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: xchunked\r\n\r\n" + smuggled,
       400, false, true, bad},
      {"chunked, identity",
       "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked, identity\r\n\r\n" + smuggled,
       400, false, true, bad},
      {"chunked twice",
       "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked, chunked\r\n\r\n" + smuggled, 400,
       false, true, bad},
      {"an empty Transfer-Encoding",
       "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding:\r\n\r\n" + smuggled, 400, false, true,
       bad},
      {"chunked, then another coding",
       "POST / HTTP/1.1\r\n" + host +
           "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n" + smuggled,
       400, false, true, bad},
      {"Content-Length and Transfer-Encoding",
       "POST / HTTP/1.1\r\n" + host + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n" +
           smuggled,
       400, false, true, bad},
      {"Transfer-Encoding and Content-Length",
       "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" +
           smuggled,
       400, false, true, bad},
      {"two Content-Length values",
       "POST / HTTP/1.1\r\n" + host + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd" +
           smuggled,
       400, false, true, bad},
      {"a space before the colon", "GET / HTTP/1.1\r\nHost : " + hostValue + "\r\n\r\n", 400, false,
       true, bad},
      {"a bare line feed", "GET / HTTP/1.1\n" + host + "\r\n", 400, false, true, bad},
      {"a folded Host", "GET / HTTP/1.1\r\nHost: " + hostValue + "\r\n\tevil.example\r\n\r\n", 200,
       true, false, "", hostValue + " evil.example"},
      {"a body", "POST / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", 200, true, true,
       ""},
      {"one Content-Length, twice",
       "POST / HTTP/1.1\r\n" + host + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello", 200,
       true, true, ""},
      {"a huge announced body",
       "POST / HTTP/1.1\r\n" + host + "Content-Length: 99999999999\r\n\r\nxx", 200, true, true, ""},
      {"a chunked body",
       "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       200, true, true, ""},
      {"gzip, then chunked",
       "POST / HTTP/1.1\r\n" + host +
           "Transfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n" + smuggled,
       200, true, true, ""},
      {"an empty body", "POST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 200, true,
       false, ""},
      {"HTTP/1.0", "GET / HTTP/1.0\r\n" + host + "\r\n", 200, true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(port);
    ASSERT_TRUE(client.connected());
    const int before = calls.load();
    client.send(c.wire);
    auto answer = client.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result_int(), c.status);
    EXPECT_EQ(calls.load() - before, c.handled ? 1 : 0);
    if (!c.error.empty()) {
      EXPECT_EQ(answer->body(), c.error);
      EXPECT_EQ((*answer)["Cache-Control"], "no-store");
      EXPECT_EQ((*answer)["X-Content-Type-Options"], "nosniff");
      EXPECT_EQ((*answer)["Content-Type"], "application/json; charset=utf-8");
    }
    if (c.seenHost) {
      std::lock_guard lock(mu);
      EXPECT_EQ(lastHost, *c.seenHost);
    }
    EXPECT_EQ(answer->keep_alive(), !c.closed);
    if (c.closed) {
      auto rest = client.restUntilClosed(std::chrono::seconds(5));
      ASSERT_TRUE(rest) << "still open";
      EXPECT_EQ(rest->find("HTTP/1."), std::string::npos) << "a second answer: " << *rest;
    } else {
      // Still open: a second request on it is answered.
      auto again = client.get(port, "/again");
      ASSERT_TRUE(again);
      EXPECT_EQ(again->result_int(), 200);
    }
    EXPECT_EQ(calls.load() - before, (c.handled ? 1 : 0) + (c.closed ? 0 : 1));

    Client next(port);
    ASSERT_TRUE(next.send("GET /v1/hello HTTP/1.1\r\n" + host + "\r\n"));
    auto hello = next.read(false, std::chrono::seconds(2));
    ASSERT_TRUE(hello) << "no prompt hello after it";
    EXPECT_EQ(hello->body(), "ok /v1/hello");
  }
}

TEST(ServerRequest, AThrowingHandlerAnswersFailed) {
  Server server(freeListener(), {[](const Request& r) -> Response {
                                   if (r.Target == "/alloc") throw std::bad_alloc();
                                   throw std::runtime_error("boom");
                                 },
                                 [](const Request& r) { return r.Target == "/alloc"; }});
  for (const char* target : {"/alloc", "/throw"}) {
    Client client(server.Port());
    auto answer = client.get(server.Port(), target);
    ASSERT_TRUE(answer) << target;
    EXPECT_EQ(answer->result_int(), 500) << target;
    EXPECT_EQ(answer->body(), R"({"error":"failed"})") << target;
  }
}

TEST(ServerWork, QuickAnswersWhileBlockingWorkAndABigBodyAreUnderWay) {
  Gate gate;
  const std::string big(30 << 20, 'f');
  Server server(freeListener(), {[&](const Request& r) {
                                   if (r.Target == "/held") gate.pass();
                                   if (r.Target == "/big") return textAnswer(200, big);
                                   return textAnswer(200, "quick " + r.Target);
                                 },
                                 [](const Request& r) { return r.Target != "/v1/hello"; }});
  const uint16_t port = server.Port();

  // A request held on the worker pool (as one waiting for a scan would be).
  Client held(port);
  held.send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(gate.heldWithin(1, std::chrono::seconds(10)));
  // A 30 MB answer to a client that does not read it yet.
  Client slow(port);
  slow.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  // Neither holds up a quick answer nor another blocking request.
  for (const char* target : {"/v1/hello", "/other"}) {
    Client client(port);
    auto answer = client.get(port, target);
    ASSERT_TRUE(answer) << target;
    EXPECT_EQ(answer->body(), std::string("quick ") + target);
  }

  gate.open();
  auto released = held.read();
  ASSERT_TRUE(released);
  EXPECT_EQ(released->body(), "quick /held");
  // Generous: under Wine on a busy two-core machine 30 MB over loopback has taken over 20 s.
  auto whole = slow.read(false, std::chrono::seconds(90));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body().size(), big.size());
}

// The next request on a kept-alive connection is answered however the answer before it went:
// at once, after waiting for the worker pool, or after waiting for the client to make room, with
// the next request sent while it waited (its bytes came while the connection was reading
// nothing), or sent with the first in one write. With the idle deadline short, a connection that
// waited for bytes it already had would be closed before the test gave up on its answer.
TEST(ServerWork, TheNextRequestIsAnsweredHoweverTheOneBeforeWent) {
  Gate gate;
  const std::string big(16 << 20, 'b');
  ServerSettings settings;
  settings.idleTimeout = 1s;
  Server server(freeListener(),
                {[&](const Request& r) {
                   if (r.Target == "/held") gate.pass();
                   if (r.Target == "/big") return textAnswer(200, big);
                   return textAnswer(200, "quick " + r.Target);
                 },
                 [](const Request& r) { return r.Target == "/held"; }},
                settings);
  const uint16_t port = server.Port();
  const std::string next = "GET /next HTTP/1.1\r\nHost: x\r\n\r\n";
  auto nextAnswered = [](Client& client) {
    auto answer = client.read(false, 5s);
    return answer && answer->body() == "quick /next";
  };

  {
    SCOPED_TRACE("answered at once, the next sent after the answer came");
    Client client(port);
    auto first = client.get(port, "/quick");
    ASSERT_TRUE(first && first->body() == "quick /quick");
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(client.send(next));
      EXPECT_TRUE(nextAnswered(client)) << i;
    }
  }
  {
    SCOPED_TRACE("both in one write");
    Client client(port);
    ASSERT_TRUE(client.send("GET /quick HTTP/1.1\r\nHost: x\r\n\r\n" + next));
    auto first = client.read(false, 5s);
    ASSERT_TRUE(first && first->body() == "quick /quick");
    EXPECT_TRUE(nextAnswered(client));
  }
  {
    SCOPED_TRACE("the next sent while the answer waited for the worker pool");
    Client client(port);
    ASSERT_TRUE(client.send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(gate.heldWithin(1, 10s));
    ASSERT_TRUE(client.send(next));
    std::this_thread::sleep_for(200ms);  // the server's thread sees the bytes come meanwhile
    gate.open();
    auto first = client.read(false, 5s);
    ASSERT_TRUE(first && first->body() == "quick /held");
    EXPECT_TRUE(nextAnswered(client));
  }
  {
    SCOPED_TRACE("the next sent while the answer waited for room");
    Client client(port);
    ASSERT_TRUE(client.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::this_thread::sleep_for(200ms);  // the socket fills, and the answer waits for room
    ASSERT_TRUE(client.send(next));
    std::this_thread::sleep_for(200ms);
    auto first = client.read(false, 20s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body().size(), big.size());
    EXPECT_TRUE(nextAnswered(client));
  }
}

TEST(ServerWork, ManyIdleConnectionsLeaveRoomForHello) {
  RaiseOpenFileLimit();
  const size_t idle = 1000;
  Server server(freeListener(), {[](const Request&) { return textAnswer(200, "hello"); },
                                 [](const Request&) { return false; }});
  asio::io_context io;
  std::vector<Tcp::socket> sockets;
  for (size_t i = 0; i < idle; ++i) {
    Tcp::socket socket(io);
    beast::error_code error;
    socket.connect(Tcp::endpoint(asio::ip::address_v4::loopback(), server.Port()), error);
    ASSERT_FALSE(error) << i << ": " << error.message();
    sockets.push_back(std::move(socket));
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.Connections() < idle && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.Connections(), idle);
  Client client(server.Port());
  auto answer = client.get(server.Port(), "/v1/hello");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body(), "hello");
}

// Past the ceiling, a new connection waits unaccepted (its request unanswered) until one of
// those open ends; then it is served as any other.
TEST(ServerWork, PastTheCeilingConnectionsWaitInTheBacklog) {
  ServerSettings settings;
  settings.maxConnections = 3;
  Server server(freeListener(),
                {[](const Request& r) { return textAnswer(200, "served " + r.Target); },
                 [](const Request&) { return false; }},
                settings);
  const uint16_t port = server.Port();
  std::vector<std::unique_ptr<Client>> open;
  for (int i = 0; i < 3; ++i) {
    open.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(open.back()->get(port, "/warm"));
  }
  Client waiting(port);  // the kernel completes the handshake; the server does not accept it
  ASSERT_TRUE(waiting.connected());
  ASSERT_TRUE(waiting.send("GET /waiting HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_FALSE(waiting.read(false, std::chrono::milliseconds(500)));
  EXPECT_EQ(server.Connections(), 3u);

  open.front().reset();  // one closes: the one waiting is taken
  auto answer = waiting.read(false, std::chrono::seconds(5));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body(), "served /waiting");
}

TEST(ServerWork, ConnectionCeilingWithinTheOpenFileLimit) {
  struct Case {
    uint64_t openFiles;
    size_t ceiling;
  };
  const Case cases[] = {
      {0, kMaxConnections},        // no limit known (Windows)
      {1 << 20, kMaxConnections},  // a raised limit
      {1024, 1024 - 64},           // Linux's usual soft limit, not raised
      {200, 136},                  // room kept for files and the service's own handles
      {100, 50},                   // a tiny limit still leaves half for the rest
      {1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionCeilingOf(c.openFiles), c.ceiling) << c.openFiles;
}

// A connection whose answer throws on the I/O thread (a header Beast cannot hold) is closed
// alone; the failure is logged once however often it recurs, and the server goes on.
TEST(ServerRequest, AConnectionThatThrowsIsClosedAndLoggedOnce) {
  std::mutex mu;
  std::vector<std::string> lines;
  ServerHandler handler{[](const Request& r) {
                          Response response = textAnswer(200, "fine");
                          if (r.Target == "/throws")
                            response.Set("X-Huge", std::string(70000, 'h'));
                          return response;
                        },
                        [](const Request& r) { return r.Target == "/blocks"; },
                        [&](const std::string& line) {
                          std::lock_guard lock(mu);
                          lines.push_back(line);
                        }};
  Server server(freeListener(), handler);
  const uint16_t port = server.Port();
  for (int i = 0; i < 3; ++i) {
    Client client(port);
    ASSERT_TRUE(client.send("GET /throws HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(client.closedWithin(std::chrono::seconds(5)));
    Client next(port);
    auto answer = next.get(port, "/blocks");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body(), "fine");
  }
  std::lock_guard lock(mu);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("A connection failed and was closed"), std::string::npos) << lines[0];
}

TEST(ServerDeadlines, SlowHeadersAndIdleConnectionsAreCut) {
  ServerSettings settings;
  settings.headerTimeout = std::chrono::milliseconds(1000);
  settings.idleTimeout = std::chrono::milliseconds(1000);
  Server server(
      freeListener(),
      {[](const Request&) { return textAnswer(200, "ok"); }, [](const Request&) { return false; }},
      settings);
  const uint16_t port = server.Port();

  // One header byte every 300 ms: the whole request would take far past the header deadline,
  // though bytes keep coming.
  Client trickle(port);
  const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nX-Padding: abcdefghijklmnop\r\n\r\n";
  bool cut = false;
  const auto start = std::chrono::steady_clock::now();
  for (char byte : request) {
    if (!trickle.send(std::string_view(&byte, 1))) {
      cut = true;
      break;
    }
    if (trickle.closedWithin(std::chrono::milliseconds(300))) {
      cut = true;
      break;
    }
  }
  EXPECT_TRUE(cut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

  // An answered, kept-alive connection that sends nothing more is closed after the idle time;
  // one that goes on within it is served.
  Client idle(port);
  ASSERT_TRUE(idle.get(port, "/"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(idle.get(port, "/"));
  EXPECT_TRUE(idle.closedWithin(std::chrono::seconds(5)));
}

TEST(ServerShutdown, RequestsInProgressFinishWithinTheGrace) {
  Gate gate;
  auto server = std::make_unique<Server>(
      freeListener(), ServerHandler{[&](const Request& r) {
                                      if (r.Target == "/held") gate.pass();
                                      return textAnswer(200, "done " + r.Target);
                                    },
                                    [](const Request& r) { return r.Target == "/held"; }});
  const uint16_t port = server->Port();
  Client idle(port);
  ASSERT_TRUE(idle.get(port, "/warm"));
  Client held(port);
  held.send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(gate.heldWithin(1, std::chrono::seconds(10)));

  const auto start = std::chrono::steady_clock::now();
  server->Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(Client(port).connected());
  EXPECT_TRUE(idle.closedWithin(std::chrono::seconds(2)));

  gate.open();
  auto answer = held.read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body(), "done /held");
  EXPECT_FALSE(answer->keep_alive());
  server.reset();  // every connection has ended: returns without waiting out the grace
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(ServerShutdown, AConnectionPastTheGraceIsClosed) {
  Gate gate;
  ServerSettings settings;
  settings.grace = std::chrono::milliseconds(300);
  auto server = std::make_unique<Server>(freeListener(),
                                         ServerHandler{[&](const Request&) {
                                                         gate.pass();
                                                         return textAnswer(200, "late");
                                                       },
                                                       [](const Request&) { return true; }},
                                         settings);
  Client held(server->Port());
  held.send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(gate.heldWithin(1, std::chrono::seconds(10)));
  server->Shutdown();
  std::thread stopper([&] {
    EXPECT_TRUE(held.closedWithin(std::chrono::seconds(5)));
    gate.open();
  });
  server.reset();  // waits for the handler call the gate holds, after the grace closed its socket
  stopper.join();
}

TEST(ServerRun, RunUntilReturnsOnTheStop) {
  Server server(freeListener(), {[](const Request&) { return textAnswer(200, "ok"); },
                                 [](const Request&) { return false; }});
  platform::StopSource stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
  });
  EXPECT_EQ(server.RunUntil(stop.get_token()), std::nullopt);
  stopper.join();
  EXPECT_FALSE(Client(server.Port()).connected());
}

TEST(ParseRequestStep, BytesToRequestOrRefusal) {
  struct Case {
    std::string name;
    std::string bytes;
    bool request;
    int refusal;
    bool hasBody;
    bool keepAlive;
    size_t limit = 128;  // the header limit
  };
  const std::string big(70000, 'a');
  const std::string most(kMaxFieldBytes, 'a');
  // A head of small fields of exactly 128 bytes, and one of 129: Beast takes each complete
  // field as it goes, so the limit must count what it took in earlier reads.
  std::string small;
  for (int i = 0; i < 16; ++i) small += "a: b\r\n";
  const std::string at128 = "GET / HTTP/1.1\r\n" + small + "x: " + std::string(9, 'y') + "\r\n\r\n";
  const std::string at129 =
      "GET / HTTP/1.1\r\n" + small + "x: " + std::string(10, 'y') + "\r\n\r\n";
  const Case cases[] = {
      {"complete", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", true, 0, false, true},
      {"not complete yet", "GET / HTTP/1.1\r\nHost: a\r\n", false, 0, false, false},
      {"close", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", true, 0, false, false},
      {"length", "PUT / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", true, 0, true, false},
      {"chunked", "PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", true, 0, true, false},
      {"bad length", "PUT / HTTP/1.1\r\nContent-Length: x\r\n\r\n", false, 400, false, false},
      {"no version", "GET /\r\n\r\n", false, 400, false, false},
      {"too long", "GET / HTTP/1.1\r\nX: " + std::string(200, 'a') + "\r\n\r\n", false, 431, false,
       false},
      {"too long, unfinished", "GET / HTTP/1.1\r\nX: " + std::string(200, 'a'), false, 431, false,
       false},
      {"small fields up to the limit", at128, true, 0, false, true},
      {"small fields past the limit", at129, false, 431, false, false},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", false, 400, false, false},
      {"xchunked", "PUT / HTTP/1.1\r\nTransfer-Encoding: xchunked\r\n\r\n", false, 400, false,
       false},
      {"chunked, identity", "PUT / HTTP/1.1\r\nTransfer-Encoding: chunked, identity\r\n\r\n", false,
       400, false, false},
      {"HTTP/1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true, 0, false,
       true},
      {"close in a second Connection field",
       "GET / HTTP/1.1\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n", true, 0, false,
       false},
      {"the longest value", "GET / HTTP/1.1\r\nX: " + most + "\r\n\r\n", true, 0, false, true,
       kRequestHeaderLimit},
      {"a value past it", "GET / HTTP/1.1\r\nX: " + big + "\r\n\r\n", false, 431, false, false,
       kRequestHeaderLimit},
      {"a name past it", "GET / HTTP/1.1\r\n" + big + ": x\r\n\r\n", false, 431, false, false,
       kRequestHeaderLimit},
      {"the longest target", "GET /" + most.substr(1) + " HTTP/1.1\r\n\r\n", true, 0, false, true,
       kRequestHeaderLimit},
      {"a target past it", "GET /" + big + " HTTP/1.1\r\n\r\n", false, 431, false, false,
       kRequestHeaderLimit},
      // Seen whole, the start line is refused at once; a session that reads it in pieces
      // refuses it once the head ends (below).
      {"a line without its end", "K z 0123456789abcdef", false, 400, false, false},
      {"1 MiB, unfinished", "GET /" + std::string(1 << 20, 'a'), false, 431, false, false,
       kRequestHeaderLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = ParseRequest(c.bytes, 7, c.limit);
    EXPECT_EQ(parsed.request.has_value(), c.request);
    EXPECT_EQ(parsed.refusal, c.refusal);
    EXPECT_EQ(parsed.hasBody, c.hasBody);
    EXPECT_EQ(parsed.keepAlive, c.keepAlive);
    if (parsed.request) {
      EXPECT_EQ(parsed.request->LocalPort, 7);
    }
    // Split into reads as a slow client's bytes arrive: the same request, the same refusal.
    // Beast judges a start line it has only in part once the head is complete, so a refusal
    // of bytes that never end their head may wait (the header deadline ends those). The fuzz
    // target checks the rest: any request is the same however its bytes arrive.
    for (size_t readSize : {size_t{1}, size_t{7}, size_t{4096}}) {
      SCOPED_TRACE("reads of " + std::to_string(readSize));
      auto split = ParseRequest(c.bytes, 7, c.limit, readSize);
      if (!split.request && split.refusal == 0 && parsed.refusal != 0 &&
          c.bytes.find("\r\n\r\n") == std::string::npos)
        continue;
      EXPECT_EQ(split.request.has_value(), c.request);
      EXPECT_EQ(split.refusal, c.refusal);
      EXPECT_EQ(split.hasBody, c.hasBody);
      EXPECT_EQ(split.keepAlive, c.keepAlive);
    }
    // Completed, the bytes are refused in pieces too.
    if (c.name == "a line without its end") {
      EXPECT_EQ(ParseRequest(c.bytes + "\r\n\r\n", 7, c.limit, 7).refusal, 400);
    }
  }
}

}  // namespace
}  // namespace service
