#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/stop.h"
#include "service/helper.h"
#include "service/listen.h"
#include "service/probe.h"
#include "service/serve_helper.h"
#include "service/server_test_client.h"

namespace service {
namespace {

using namespace std::chrono_literals;

// A real Helper served on a free port: hello is answered while the first scan is held, the
// list once it is done, and the stop ends Serve at once and closes the port.
TEST(Serve, AHelperAnswersHelloDuringAScanAndStopsOnTheStop) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> scans{0};
  Options options;
  options.Version = "0.1.3";
  options.Kind = "app";
  options.Scan = [&] {
    ++scans;
    released.wait_for(30s);
    catalogue::Result result;
    result.OS = catalogue::OS::Linux;
    return result;
  };
  auto helper = New(std::move(options));
  auto listener = ListenAt(0);
  ASSERT_TRUE(listener) << listener.error();
  const uint16_t port = listener->Port();

  platform::StopSource stop;
  std::promise<std::optional<std::string>> served;
  std::thread serving(
      [&] { served.set_value(Serve(helper, std::move(*listener), stop.get_token())); });

  testclient::Client fonts(port);
  ASSERT_TRUE(fonts.connected());
  fonts.send("GET /v1/fonts HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  for (int i = 0; i < 500 && scans.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(scans.load(), 1);

  auto hello = HelloAt(port, 5s);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->Port, port);
  EXPECT_EQ(hello->Kind, "app");
  EXPECT_EQ(hello->OS, std::nullopt);  // no scan has finished yet

  release.set_value();
  auto list = fonts.read();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->result_int(), 200);
  EXPECT_NE(list->body().find(R"("os":"linux")"), std::string::npos);
  ASSERT_TRUE(HelloAt(port, 5s));
  EXPECT_EQ(HelloAt(port, 5s)->OS, "linux");

  auto result = served.get_future();
  stop.request_stop();
  ASSERT_EQ(result.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(result.get(), std::nullopt);
  serving.join();
  EXPECT_FALSE(testclient::Client(port).connected());
  EXPECT_FALSE(HelloAt(port, 1s));
}

}  // namespace
}  // namespace service
