// A file answer whose reader stops reading but keeps its connection open: at the idle deadline
// the server lets the connection go whole, the session and its open file with it, rather than
// waiting for the reader to close. Under Wine a TransmitFile call under way outlives the close of
// its socket (it ends only when the peer closes, or when the call is cancelled), so without the
// session's cancel the connection stayed counted, and its file open, for as long as the reader
// held on. Both builds: natively the same holds for sendfile's wait on the socket.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core/error.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"
#include "platform/read_only_file.h"
#include "service/server.h"

namespace service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Tcp = asio::ip::tcp;
using namespace std::chrono_literals;

TEST(StalledFileAnswer, TheDeadlineEndsTheSessionWhileTheReaderStillHoldsOn) {
  fixtures::TempFolder folder;
  // Far more than the socket buffers between us hold, so the answer stalls under way.
  const auto bytes = fixtures::Pattern(32 * 1024 * 1024, 3);
  const std::string path = folder.write("f.ttf", bytes);
  ServerSettings settings;
  settings.idleTimeout = 1s;
  auto listener = ListenAt(0);
  ASSERT_TRUE(listener);
  Server server(std::move(*listener),
                {[&](const Request&) {
                   Response response;
                   response.Set("Content-Length", std::to_string(bytes.size()));
                   auto file = platform::ReadOnlyFile::Open(path);
                   if (file)
                     response.File =
                         fonts::FileRange{std::move(*file), 0, static_cast<int64_t>(bytes.size())};
                   return response;
                 },
                 [](const Request&) { return true; }},
                settings);
  // A small receive buffer, so that the answer stalls under way on every system.
  asio::io_context io;
  Tcp::socket reader(io);
  beast::error_code error;
  reader.open(Tcp::v4(), error);
  reader.set_option(asio::socket_base::receive_buffer_size(16 * 1024), error);
  reader.connect(Tcp::endpoint(asio::ip::address_v4::loopback(), server.Port()), error);
  ASSERT_FALSE(error) << error.message();
  const std::string request =
      "GET /f HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n\r\n";
  asio::write(reader, asio::buffer(request), error);
  ASSERT_FALSE(error) << error.message();
  // The answer's first bytes, so the session is under way; then the reader reads nothing more
  // and keeps the connection. A few deadlines later the server has let it go.
  std::string got(1024, '\0');
  got.resize(reader.read_some(asio::buffer(got), error));
  ASSERT_FALSE(error) << error.message();
  ASSERT_EQ(server.Connections(), 1u);
  const auto end = std::chrono::steady_clock::now() + 15s;
  while (server.Connections() > 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.Connections(), 0u) << "the stalled session is still there";
  // And the reader sees the answer cut short, not one that goes on.
  std::vector<char> piece(1 << 16);
  bool ended = false;
  std::function<void()> readMore = [&] {
    reader.async_read_some(asio::buffer(piece), [&](beast::error_code e, size_t n) {
      got.append(piece.data(), n);
      if (e) {
        ended = true;
        return;
      }
      readMore();
    });
  };
  readMore();
  io.run_for(10s);
  EXPECT_TRUE(ended);
  EXPECT_LT(got.size(), bytes.size());
}

}  // namespace
}  // namespace service
