#include <sys/resource.h>

#include <gtest/gtest.h>

#include <thread>

#include "service/server.h"
#include "service/server_test_client.h"

namespace service {
namespace {

TEST(ServerPosix, TheAcceptLoopGoesOnAfterRunningOutOfDescriptors) {
  auto listener = ListenAt(0);
  ASSERT_TRUE(listener);
  Server server(std::move(*listener), {[](const Request&) {
                                         Response r;
                                         r.Body = "still here";
                                         return r;
                                       },
                                       [](const Request&) { return false; }});
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);

  testclient::Client client(server.Port());  // its descriptor exists before the limit drops
  ASSERT_TRUE(client.connected());
  // No descriptor to spare: the server cannot accept the connection, which stays queued.
  rlimit none = saved;
  none.rlim_cur = 3;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  auto answer = client.get(server.Port(), "/");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body(), "still here");
}

}  // namespace
}  // namespace service
