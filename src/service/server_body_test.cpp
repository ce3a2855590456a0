// The server's side of answer bodies: a file range sent from disk (whole, kept alive, cut short
// when the file changes under it), shared bytes, and the write deadline that drops a reader who
// stops reading while one who reads slowly gets everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"
#include "platform/read_only_file.h"
#include "platform/sealed_file.h"
#include "service/file_transmit.h"
#include "service/server.h"
#include "service/server_test_client.h"
#include "service/shared_body.h"

namespace service {
namespace {

using testclient::Client;
namespace asio = boost::asio;
namespace beast = boost::beast;
using Tcp = asio::ip::tcp;
using namespace std::chrono_literals;

Listener freeListener() {
  auto listener = ListenAt(0);
  if (!listener) throw std::runtime_error(listener.error());
  return std::move(*listener);
}

std::string patternText(size_t size, uint8_t seed) {
  auto bytes = fixtures::Pattern(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

// An answer of length bytes of the file at path from offset, as the file route gives it.
Response fileAnswer(const std::string& path, int64_t offset, int64_t length) {
  Response response;
  response.Set("Content-Type", "application/octet-stream");
  response.Set("Content-Length", std::to_string(length));
  auto file = platform::ReadOnlyFile::Open(path);
  if (!file) throw std::runtime_error(file.error().message);
  response.File = fonts::FileRange{std::move(*file), offset, length};
  return response;
}

// A raw connection with a small receive buffer, read by hand, so the test decides how fast the
// answer may flow. Every wait is bounded.
class SlowReader {
 public:
  explicit SlowReader(uint16_t port, int receiveBuffer = 16 * 1024) {
    beast::error_code error;
    socket_.open(Tcp::v4(), error);
    socket_.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), error);
    socket_.connect(Tcp::endpoint(asio::ip::address_v4::loopback(), port), error_);
  }
  bool connected() const { return !error_; }

  void send(const std::string& bytes) {
    beast::error_code error;
    asio::write(socket_, asio::buffer(bytes), error);
  }

  // Up to max bytes, appended to got; false at the end of the stream, an error, or no byte
  // within limit.
  bool readSome(size_t max, std::chrono::milliseconds limit = 10s) {
    std::vector<char> piece(max);
    bool done = false;
    beast::error_code result;
    size_t n = 0;
    socket_.async_read_some(asio::buffer(piece), [&](beast::error_code e, size_t count) {
      done = true;
      result = e;
      n = count;
    });
    io_.restart();
    io_.run_for(limit);
    if (!done) {
      beast::error_code ignored;
      socket_.cancel(ignored);
      io_.restart();
      io_.run_for(2s);
      return false;
    }
    got.append(piece.data(), n);
    if (result) ended_ = true;  // the end of the stream, or a reset: the server closed
    return !result;
  }

  // Reads until the server ends the connection: false when it did not within limit.
  bool readToEnd(std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ended_ && std::chrono::steady_clock::now() < end)
      if (!readSome(1 << 16, 5s) && !ended_) return false;
    return ended_;
  }

  // The body after the headers of the first answer in got.
  std::string body() const {
    const size_t at = got.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : got.substr(at + 4);
  }

  std::string got;

 private:
  bool ended_ = false;
  asio::io_context io_;
  Tcp::socket socket_{io_};
  beast::error_code error_;
};

std::string getRequest(uint16_t port, const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// Every form of body on one kept-alive connection, each ending where its length says: a whole
// file, a range inside a file (as for a resource-fork face), shared bytes, and bytes of its own.
TEST(ServerBody, EveryFormArrivesWholeOnOneConnection) {
  fixtures::TempFolder folder;
  // Past the sizes of a piece, and not a multiple of any of them.
  const std::string content = patternText(5 * 1024 * 1024 + 12345, 7);
  const std::string path = folder.write("big.ttf", fixtures::Bytes(content.begin(), content.end()));
  auto shared = std::make_shared<const std::string>(patternText(300 * 1024, 3));
  Server server(freeListener(), {[&](const Request& request) {
                                   if (request.Target == "/whole")
                                     return fileAnswer(path, 0, std::ssize(content));
                                   if (request.Target == "/range")
                                     return fileAnswer(path, 1001, 70000);
                                   Response r;
                                   if (request.Target == "/shared") {
                                     r.Set("Content-Length", std::to_string(shared->size()));
                                     r.Shared = shared;
                                   } else {
                                     r.Body = "own";  // the server fills in its length
                                   }
                                   return r;
                                 },
                                 [](const Request&) { return true; }});
  const struct {
    std::string target;
    std::string want;
  } cases[] = {
      {"/whole", content},  {"/range", content.substr(1001, 70000)},
      {"/shared", *shared}, {"/own", "own"},
      {"/whole", content},  // and once more after the others, on the same connection
  };
  const uint64_t transmittedBefore = TransmittedPieces();
  Client client(server.Port());
  ASSERT_TRUE(client.connected());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto answer = client.get(server.Port(), c.target);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result_int(), 200);
    EXPECT_EQ(answer->body().size(), c.want.size());
    EXPECT_TRUE(answer->body() == c.want);
    EXPECT_TRUE(answer->keep_alive());
  }
  // Where the system's asynchronous call sends files, the file answers went through it: the
  // whole file takes at least three of its pieces each time, the range one.
  if (TransmitsFiles()) {
    EXPECT_GE(TransmittedPieces() - transmittedBefore, 7u);
  }
}

// One whole answer from the front of reader.got (reading more as needed), taken off it: the
// headers, then as many bytes as their Content-Length says unless head. Empty when it does not
// arrive whole.
std::string takeAnswer(SlowReader& reader, bool head) {
  size_t end = std::string::npos;
  while ((end = reader.got.find("\r\n\r\n")) == std::string::npos)
    if (!reader.readSome(1 << 16)) return "";
  const std::string headers = reader.got.substr(0, end);
  const size_t at = headers.find("Content-Length: ");
  if (at == std::string::npos) return "";
  const size_t length = head ? 0 : std::stoul(headers.substr(at + 16));
  while (reader.got.size() < end + 4 + length)
    if (!reader.readSome(1 << 16)) return "";
  std::string answer = reader.got.substr(0, end + 4 + length);
  reader.got.erase(0, answer.size());
  return answer;
}

// Shared bytes reach the client exactly as the same bytes of the answer's own would, headers and
// all, whether sent as they stand (the first answer) or (natively, from the smallest size that
// is, once the server has had it made) from a sealed copy in memory: by GET and HEAD, one after the
// other on one kept-alive connection, and the same again after the other answers.
TEST(ServerBody, SharedBytesArriveAsTheSameBytesOfItsOwnWould) {
  for (const size_t size : {size_t{100}, kLeastSealedBody - 1, kLeastSealedBody,
                            size_t{300 * 1024 + 7}, size_t{5 * 1024 * 1024 + 3}}) {
    SCOPED_TRACE(size);
    auto shared = std::make_shared<const std::string>(patternText(size, 11));
    Server server(freeListener(), {[&](const Request& request) {
                                     Response r;
                                     r.Set("Content-Type", "application/json; charset=utf-8");
                                     r.Set("Content-Length", std::to_string(shared->size()));
                                     if (request.Target == "/shared")
                                       r.Shared = shared;
                                     else
                                       r.Body = *shared;
                                     return r;
                                   },
                                   [](const Request&) { return false; }});
    SlowReader reader(server.Port(), 1 << 20);
    ASSERT_TRUE(reader.connected());
    auto exchange = [&](const std::string& method, const std::string& target) {
      reader.send(method + " " + target +
                  " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n\r\n");
      return takeAnswer(reader, method == "HEAD");
    };
    const std::string sharedGet = exchange("GET", "/shared");
    // The first answer went as the bytes stand; the server has their copy made beside it, so
    // that the answer again below goes from the copy where the system has one.
    if (size >= kLeastSealedBody && platform::SealedFileOf("x")) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!SealingOf(shared).made && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_TRUE(SealingOf(shared).made) << "no copy made after the first answer";
    }
    const std::string sharedHead = exchange("HEAD", "/shared");
    const std::string ownGet = exchange("GET", "/own");
    const std::string ownHead = exchange("HEAD", "/own");
    const std::string sharedAgain = exchange("GET", "/shared");
    ASSERT_FALSE(sharedGet.empty());
    EXPECT_TRUE(sharedGet.ends_with(*shared));
    EXPECT_TRUE(sharedGet == ownGet);
    EXPECT_TRUE(sharedAgain == ownGet);
    EXPECT_EQ(sharedHead, ownHead);
    EXPECT_EQ(sharedHead, ownGet.substr(0, ownGet.size() - size));
    EXPECT_EQ(sharedGet.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(reader.got.empty()) << "bytes past the answers";
  }
}

// A file that changes under its answer ends the connection short: never padded, never bytes of
// the file as it is afterwards after bytes of the file as it was.
TEST(ServerBody, AFileThatChangesUnderTheAnswerClosesItShort) {
  constexpr size_t kSize = 24 * 1024 * 1024;  // more than the socket buffers hold between us
  constexpr size_t kShrunk = 1 << 20, kRewritten = kSize - 4096;
  const struct {
    const char* name;
    void (*change)(const std::string& path);
    size_t from;  // the first byte that the change touches
  } cases[] = {
      {"shrinks", [](const std::string& path) { std::filesystem::resize_file(path, kShrunk); },
       kShrunk},
      {"rewritten in place",
       [](const std::string& path) {
         std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
         out.seekp(kRewritten);
         const std::string other(kSize - kRewritten, 'x');
         out.write(other.data(), std::ssize(other));
       },
       kRewritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempFolder folder;
    const std::string content = patternText(kSize, 5);
    const std::string path = folder.write("f.ttf", fixtures::Bytes(content.begin(), content.end()));
    ServerSettings settings;
    settings.idleTimeout = 10s;
    Server server(freeListener(),
                  {[&](const Request&) { return fileAnswer(path, 0, kSize); },
                   [](const Request&) { return true; }},
                  settings);
    SlowReader reader(server.Port());
    ASSERT_TRUE(reader.connected());
    reader.send(getRequest(server.Port(), "/f"));
    ASSERT_TRUE(reader.readSome(4096));
    ASSERT_NE(reader.got.find("Content-Length: " + std::to_string(kSize)), std::string::npos);
    // Let the server fill every buffer between us, so the change lands mid-answer; a change
    // waits for a later modification time than the open's on clocks of coarse steps.
    std::this_thread::sleep_for(50ms);
    c.change(path);
    EXPECT_TRUE(reader.readToEnd());
    const std::string body = reader.body();
    EXPECT_LT(body.size(), kSize);
    EXPECT_GT(body.size(), 0u);
    // What came before the change is the file as it was when the answer began. (Bytes the
    // system had already taken from the file by reference when it shrank may be what the file
    // holds now; they come only in an answer that is cut short, which no client takes whole.)
    const size_t checked = std::min(body.size(), c.from);
    const auto differ = std::mismatch(body.begin(), body.begin() + checked, content.begin()).first;
    EXPECT_TRUE(differ == body.begin() + checked)
        << "first difference at " << (differ - body.begin()) << " of " << body.size();
  }
}

// A reader who stops reading is dropped once the answer makes no progress for the idle
// deadline; a reader who reads slowly, for far longer than that deadline in all, gets the whole
// answer, because the deadline starts again with every piece written. Both kinds of body.
TEST(ServerBody, TheWriteDeadlineDropsAStalledReaderOnly) {
  fixtures::TempFolder folder;
  // The reader below takes about 6 MB/s, so this takes about four seconds while the deadline is
  // two: the system wakes a writer when half its socket's buffer (up to 4 MiB) is free, which
  // at that pace is a third of a second, a sixth of the deadline (room for a loaded machine).
  const std::string content = patternText(24 * 1024 * 1024, 11);
  const std::string path = folder.write("f.ttf", fixtures::Bytes(content.begin(), content.end()));
  ServerSettings settings;
  settings.idleTimeout = 2s;
  Server server(freeListener(),
                {[&](const Request& request) {
                   if (request.Target == "/file") return fileAnswer(path, 0, std::ssize(content));
                   Response r;
                   r.Body = content;
                   return r;
                 },
                 [](const Request&) { return true; }},
                settings);
  for (std::string target : {"/file", "/memory"}) {
    SCOPED_TRACE(target);
    const uint64_t transmittedBefore = TransmittedPieces();
    SlowReader slow(server.Port(), 256 * 1024);
    ASSERT_TRUE(slow.connected());
    slow.send(getRequest(server.Port(), target));
    const auto began = std::chrono::steady_clock::now();
    while (slow.body().size() < content.size()) {
      if (!slow.readSome(64 * 1024, 5s)) break;
      std::this_thread::sleep_for(10ms);
    }
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(slow.body().size(), content.size());
    EXPECT_TRUE(slow.body() == content);
    // Meaningful only if reading took longer than one deadline.
    EXPECT_GT(took, settings.idleTimeout);
    if (TransmitsFiles() && target == "/file") {
      EXPECT_GT(TransmittedPieces(), transmittedBefore);
    }

    SlowReader stalled(server.Port());
    ASSERT_TRUE(stalled.connected());
    stalled.send(getRequest(server.Port(), target));
    ASSERT_TRUE(stalled.readSome(1024));
    // It reads nothing more for a few deadlines; then what it reads ends short of the answer,
    // which it would not had the server waited for it.
    std::this_thread::sleep_for(3 * settings.idleTimeout);
    EXPECT_TRUE(stalled.readToEnd());
    EXPECT_LT(stalled.body().size(), content.size());
    // The dropped connection is gone from the server too (and the slow one, idle for longer
    // than the deadline by now): no send still under way holds its session.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (server.Connections() > 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server.Connections(), 0u);
  }
}

}  // namespace
}  // namespace service
