// The Windows build's file answers. TransmitFile as an overlapped call on the socket's
// io_context (file_transmit_win.cpp) gives exactly the bytes of the range it was asked for, says
// where the file ends, and ends with Failed when the socket closes under it. The session's read
// loop, which sends the file where the call is refused, gives the same answers byte for byte:
// a whole file, a range inside one (as for a resource-fork face), and a file that shrinks under
// the answer, which ends the connection short.
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"
#include "platform/read_only_file.h"
#include "service/file_transmit.h"
#include "service/server.h"
#include "service/server_test_client.h"

namespace service {
namespace {

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;
using namespace std::chrono_literals;

std::string patternText(size_t size, uint8_t seed) {
  auto bytes = fixtures::Pattern(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

std::unique_ptr<platform::ReadOnlyFile> openFile(const std::string& path) {
  auto file = platform::ReadOnlyFile::Open(path);
  if (!file) throw std::runtime_error(file.error().message);
  return std::move(*file);
}

// A loopback connection on one io_context: `sender` is the side StartTransmit writes to, the
// other side reads everything into `got` until the sender shuts its side down or closes.
class Loopback {
 public:
  Loopback() {
    Tcp::acceptor acceptor(io, Tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    receiver_.connect(acceptor.local_endpoint());
    acceptor.accept(sender);
  }

  void startReading() { readMore(); }
  // Runs the io_context until done() holds or limit passes; whether it held.
  template <typename Done>
  bool runUntil(Done done, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
      io.restart();
      io.run_for(50ms);
    }
    return done();
  }
  bool ended() const { return ended_; }

  asio::io_context io;
  Tcp::socket sender{io};
  std::string got;

 private:
  void readMore() {
    receiver_.async_read_some(asio::buffer(piece_), [this](boost::system::error_code e, size_t n) {
      got.append(piece_.data(), n);
      if (e) {
        ended_ = true;
        return;
      }
      readMore();
    });
  }
  Tcp::socket receiver_{io};
  std::vector<char> piece_ = std::vector<char>(64 * 1024);
  bool ended_ = false;
};

// One call on a fresh connection, read to its end: what the call reported, and what arrived.
struct OneCall {
  std::optional<Transmitted> result;
  int calls = 0;
  std::string got;
};

OneCall transmitOnce(const platform::ReadOnlyFile& file, int64_t offset, int64_t count) {
  Loopback link;
  OneCall call;
  link.startReading();
  StartTransmit(link.sender, file, offset, count, [&](Transmitted sent) {
    call.result = sent;
    ++call.calls;
    boost::system::error_code ignored;
    link.sender.shutdown(Tcp::socket::shutdown_send, ignored);
  });
  link.runUntil([&] { return call.result && link.ended(); });
  call.got = link.got;
  return call;
}

TEST(FileTransmit, SendsExactlyTheRangeAskedForAndSaysWhereTheFileEnds) {
  fixtures::TempFolder folder;
  // Larger than the socket buffers between the two sides, and not a multiple of any block.
  const std::string content = patternText(3 * 1024 * 1024 + 4321, 9);
  const auto file =
      openFile(folder.write("f.ttf", fixtures::Bytes(content.begin(), content.end())));
  const int64_t size = std::ssize(content);
  const struct {
    const char* name;
    int64_t offset, count;
    std::string want;  // the bytes that arrive, and as many as the call reports
  } cases[] = {
      {"the whole file", 0, size, content},
      // A resource-fork face: its sfnt starts past the resource header and the data's length.
      {"a range inside the file", 260, 70000, content.substr(260, 70000)},
      // The file had more bytes when the answer's length was taken.
      {"a range running past the end", size - 5000, 1 << 20, content.substr(size - 5000)},
      {"from the end", size, 100, ""},
  };
  const uint64_t piecesBefore = TransmittedPieces();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OneCall call = transmitOnce(*file, c.offset, c.count);
    ASSERT_TRUE(call.result) << "no completion";
    EXPECT_EQ(call.calls, 1);
    EXPECT_EQ(call.result->outcome, TransmitOutcome::Sent);
    EXPECT_EQ(call.result->bytes, std::ssize(c.want));
    EXPECT_EQ(call.got.size(), c.want.size());
    EXPECT_TRUE(call.got == c.want);
  }
  // Each call that sent bytes counts once, the one past the end none.
  EXPECT_EQ(TransmittedPieces() - piecesBefore, 3u);
}

// A call the reader never takes up stays under way until its socket's operations are cancelled
// (as the session does when it closes a connection); it then completes once, as Failed, and
// counts as no piece sent.
TEST(FileTransmit, ACancelUnderTheCallEndsItFailed) {
  fixtures::TempFolder folder;
  const std::string content = patternText(32 * 1024 * 1024, 4);
  const auto file =
      openFile(folder.write("f.ttf", fixtures::Bytes(content.begin(), content.end())));
  Loopback link;  // nothing reads
  std::optional<Transmitted> result;
  int calls = 0;
  const uint64_t piecesBefore = TransmittedPieces();
  StartTransmit(link.sender, *file, 0, std::ssize(content), [&](Transmitted sent) {
    result = sent;
    ++calls;
  });
  EXPECT_FALSE(link.runUntil([&] { return result.has_value(); }, 300ms))
      << "a 32 MiB call completed with nobody reading";
  // Under Wine closing alone would not end the call.
  boost::system::error_code ignored;
  link.sender.cancel(ignored);
  link.sender.close(ignored);
  ASSERT_TRUE(link.runUntil([&] { return result.has_value(); }, 10s));
  link.runUntil([] { return false; }, 100ms);  // a second completion would come now
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result->outcome, TransmitOutcome::Failed);
  EXPECT_EQ(TransmittedPieces(), piecesBefore);
}

// While it lives, StartTransmit refuses as a system without the call would, so file answers go
// through the session's read loop.
class RefusedTransmits {
 public:
  RefusedTransmits() { RefuseTransmits(true); }
  ~RefusedTransmits() { RefuseTransmits(false); }
  RefusedTransmits(const RefusedTransmits&) = delete;
  RefusedTransmits& operator=(const RefusedTransmits&) = delete;
};

Listener freeListener() {
  auto listener = ListenAt(0);
  if (!listener) throw std::runtime_error(listener.error());
  return std::move(*listener);
}

Response fileAnswer(const std::string& path, int64_t offset, int64_t length) {
  Response response;
  response.Set("Content-Type", "application/octet-stream");
  response.Set("Content-Length", std::to_string(length));
  response.File = fonts::FileRange{openFile(path), offset, length};
  return response;
}

// The whole answers, headers and all, of /whole and /range on one kept-alive connection, and how
// many pieces TransmitFile sent for them.
struct Answers {
  std::vector<std::string> raw;
  uint64_t pieces = 0;
};

Answers fetchBoth(const std::string& path, int64_t size) {
  Server server(freeListener(), {[&](const Request& request) {
                                   if (request.Target == "/whole") return fileAnswer(path, 0, size);
                                   return fileAnswer(path, 260, 70000);
                                 },
                                 [](const Request&) { return true; }});
  Answers answers;
  const uint64_t before = TransmittedPieces();
  testclient::Client client(server.Port());
  EXPECT_TRUE(client.connected());
  for (const char* target : {"/whole", "/range", "/whole"}) {
    auto answer = client.get(server.Port(), target);
    if (!answer) {
      answers.raw.push_back("(no answer to " + std::string(target) + ")");
      continue;
    }
    std::ostringstream text;
    text << answer->base() << answer->body();
    answers.raw.push_back(text.str());
  }
  answers.pieces = TransmittedPieces() - before;
  return answers;
}

TEST(FileTransmit, TheReadLoopGivesTheSameAnswersAsTheSystemsCall) {
  fixtures::TempFolder folder;
  const std::string content = patternText(5 * 1024 * 1024 + 12345, 7);
  const std::string path = folder.write("f.ttf", fixtures::Bytes(content.begin(), content.end()));
  const Answers sent = fetchBoth(path, std::ssize(content));
  Answers read;
  {
    RefusedTransmits refused;
    read = fetchBoth(path, std::ssize(content));
  }
  ASSERT_EQ(sent.raw.size(), 3u);
  ASSERT_EQ(read.raw.size(), 3u);
  EXPECT_TRUE(sent.raw[0].ends_with(content));
  EXPECT_TRUE(sent.raw[1].ends_with(content.substr(260, 70000)));
  for (size_t i = 0; i < sent.raw.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.raw[i].size(), sent.raw[i].size());
    EXPECT_TRUE(read.raw[i] == sent.raw[i]);
  }
  // The first answers went through TransmitFile, the second through the read loop alone.
  EXPECT_GE(sent.pieces, 3u);
  EXPECT_EQ(read.pieces, 0u);
}

// A file that shrinks under its answer ends the connection short either way, and what came
// before is the file as it was.
TEST(FileTransmit, AFileThatShrinksUnderTheAnswerEndsItShortEitherWay) {
  constexpr size_t kSize = 24 * 1024 * 1024;  // more than the socket buffers hold between us
  constexpr size_t kShrunk = 1 << 20;
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "read loop" : "TransmitFile");
    std::optional<RefusedTransmits> refused;
    if (refuse) refused.emplace();
    fixtures::TempFolder folder;
    const std::string content = patternText(kSize, 5);
    const std::string path = folder.write("f.ttf", fixtures::Bytes(content.begin(), content.end()));
    ServerSettings settings;
    settings.idleTimeout = 10s;
    Server server(freeListener(),
                  {[&](const Request&) { return fileAnswer(path, 0, kSize); },
                   [](const Request&) { return true; }},
                  settings);
    testclient::Client client(server.Port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send("GET /f HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                            "\r\n\r\n"));
    // Nothing is read yet, so the server fills the buffers between us and waits mid-answer; a
    // change waits for a later modification time than the open's on clocks of coarse steps.
    std::this_thread::sleep_for(300ms);
    std::filesystem::resize_file(path, kShrunk);
    const auto rest = client.restUntilClosed(30s);
    ASSERT_TRUE(rest) << "the connection stayed open";
    const size_t at = rest->find("\r\n\r\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(rest->find("Content-Length: " + std::to_string(kSize)), std::string::npos);
    const std::string body = rest->substr(at + 4);
    EXPECT_LT(body.size(), kSize);
    EXPECT_GT(body.size(), 0u);
    const size_t checked = std::min(body.size(), kShrunk);
    EXPECT_TRUE(body.compare(0, checked, content, 0, checked) == 0)
        << "the bytes before the cut are not the file's";
  }
}

}  // namespace
}  // namespace service
