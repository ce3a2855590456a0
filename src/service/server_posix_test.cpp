#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "service/server.h"
#include "service/server_test_client.h"

namespace service {
namespace {

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// The open-file limit is the whole process's: lowered here, it would also starve the threads
// that other tests of this binary left behind (their servers' grace, their clients). So the
// case runs in a process of its own, which gtest starts afresh for it.
//
// The server answers once before the limit drops. Besides being the honest start (a server
// that has served), that matters under UBSan: its check of a virtual call, the first time it
// meets a type, reads the object's vtable through a probe that opens a pipe
// (IsAccessibleMemoryRange in the sanitizer runtime). With no descriptor to spare that probe
// fails and every such first call is reported as an "invalid vptr" (it was Asio's scheduler
// calling its reactor, on I/O threads slow to start under ASan). Once the server's own calls
// have been checked, UBSan keeps them in its type cache and asks no more.
bool servesAfterRunningOutOfDescriptors() {
  auto listener = ListenAt(0);
  if (!listener) return false;
  Server server(std::move(*listener), {[](const Request&) {
                                         Response r;
                                         r.Body = "still here";
                                         return r;
                                       },
                                       [](const Request&) { return false; }});
  const uint16_t port = server.Port();
  {
    testclient::Client warm(port);
    auto answer = warm.get(port, "/warm");
    if (!answer || answer->body() != "still here") return false;
  }
  if (!waitFor([&] { return server.Connections() == 0; }, std::chrono::seconds(5))) return false;

  rlimit saved{};
  if (getrlimit(RLIMIT_NOFILE, &saved) != 0) return false;
  // The client's descriptor is made before the limit drops; it connects after, so the server
  // meets the connection with none to spare: accepting fails and the connection stays queued.
  asio::io_context io;
  Tcp::socket socket(io);
  boost::system::error_code error;
  socket.open(Tcp::v4(), error);
  if (error) return false;
  rlimit none = saved;
  none.rlim_cur = 3;
  if (setrlimit(RLIMIT_NOFILE, &none) != 0) return false;
  socket.connect(Tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const size_t acceptedMeanwhile = server.Connections();
  if (setrlimit(RLIMIT_NOFILE, &saved) != 0) return false;
  if (error || acceptedMeanwhile != 0) return false;

  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  asio::write(socket, asio::buffer(request), error);
  if (error) return false;
  std::string answer;
  char chunk[4096];
  for (;;) {
    const size_t n = socket.read_some(asio::buffer(chunk), error);
    answer.append(chunk, n);
    if (error) break;
  }
  return answer.find("still here") != std::string::npos;
}

TEST(ServerPosix, TheAcceptLoopGoesOnAfterRunningOutOfDescriptors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(servesAfterRunningOutOfDescriptors() ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace service
