#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "service/server.h"
#include "service/server_test_client.h"

namespace service {
namespace {

// The open-file limit is the whole process's: lowered here, it would also starve the threads
// that other tests of this binary left behind (their servers' grace, their clients). So the
// case runs in a process of its own, which gtest starts afresh for it.
bool servesAfterRunningOutOfDescriptors() {
  auto listener = ListenAt(0);
  if (!listener) return false;
  Server server(std::move(*listener), {[](const Request&) {
                                         Response r;
                                         r.Body = "still here";
                                         return r;
                                       },
                                       [](const Request&) { return false; }});
  rlimit saved{};
  if (getrlimit(RLIMIT_NOFILE, &saved) != 0) return false;

  testclient::Client client(server.Port());  // its descriptor exists before the limit drops
  if (!client.connected()) return false;
  // No descriptor to spare: the server cannot accept the connection, which stays queued.
  rlimit none = saved;
  none.rlim_cur = 3;
  if (setrlimit(RLIMIT_NOFILE, &none) != 0) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (setrlimit(RLIMIT_NOFILE, &saved) != 0) return false;

  auto answer = client.get(server.Port(), "/");
  return answer && answer->body() == "still here";
}

TEST(ServerPosix, TheAcceptLoopGoesOnAfterRunningOutOfDescriptors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(servesAfterRunningOutOfDescriptors() ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace service
