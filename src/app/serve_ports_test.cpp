// The serving loop's port loop over real loopback sockets: the real Listen, Helper and server,
// with ports held by small local HTTP servers that play other programs and other helpers. Only
// the scan (a fixed empty result), the browser and the wait between tries (50 ms instead of
// 15 s) are the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "platform/stop.h"

#include "app/serve.h"
#include "app/service_wiring.h"
#include "fixtures/http_server.h"
#include "fixtures/log_capture.h"
#include "service/listen.h"
#include "service/probe.h"

namespace app {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOtherVersion =
    R"({"app":"morvanta-helper","background":true,"kind":"app","os":"linux","version":"0.0.9"})";
constexpr const char* kTerminalKind =
    R"({"app":"morvanta-helper","background":false,"kind":"terminal","os":"linux","version":"0.1.3"})";

// serveUntil with the real service on a's ports, on its own thread, until stopped or ended.
class Loop {
 public:
  explicit Loop(std::vector<uint16_t> ports, bool open = false) {
    a_.data = data_.path();
    a_.log = log_.logger();
    a_.ports = std::move(ports);
    a_.origins = {"https://a.example"};
    a_.site = "https://a.example";
    a_.env.OS = catalogue::OS::Linux;
    ServeSeams seams = RealServeSeams();
    seams.retry = 50ms;
    seams.scan = [](const catalogue::Env&, const std::optional<catalogue::OSLists>&,
                    const std::function<void(service::EarlyList)>&) { return catalogue::Result{}; };
    seams.openURL = [this](const std::string& address) {
      std::lock_guard lock(mu_);
      opened_.push_back(address);
    };
    // Started from a terminal: what it says there is kept too.
    seams.terminal = true;
    seams.logFile = "/l/helper.log";
    seams.tell = [this](const std::string& line) {
      std::lock_guard lock(mu_);
      told_.push_back(line);
    };
    thread_ = std::thread([this, seams, open] {
      serveUntil(stop_.get_token(), a_, open, "https://a.example/app/fonts/", seams);
      std::lock_guard lock(mu_);
      ended_ = true;
    });
  }
  ~Loop() {
    stop_.request_stop();
    thread_.join();
  }

  std::vector<std::string> lines() const { return log_.lines(); }
  // Waits (bounded) until the last line written is line; whether it came.
  bool waitForLast(const std::string& line) const {
    for (int i = 0; i < 1000; ++i) {
      const auto got = lines();
      if (!got.empty() && got.back() == line) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  bool waitForEnd() {
    for (int i = 0; i < 1000 && !ended(); ++i) std::this_thread::sleep_for(10ms);
    return ended();
  }
  bool ended() {
    std::lock_guard lock(mu_);
    return ended_;
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mu_);
    return opened_;
  }
  std::vector<std::string> told() {
    std::lock_guard lock(mu_);
    return told_;
  }
  void stop() { stop_.request_stop(); }
  const app& record() const { return a_; }

 private:
  fixtures::LogCapture log_;
  fixtures::TempFolder data_;
  app a_;
  platform::StopSource stop_;
  std::mutex mu_;
  bool ended_ = false;
  std::vector<std::string> opened_;
  std::vector<std::string> told_;
  std::thread thread_;
};

std::string takenLine(uint16_t a, uint16_t b) {
  return "Ports [" + std::to_string(a) + " " + std::to_string(b) +
         "] are taken by other programs: trying again every 15 seconds.";
}
std::string otherLine(uint16_t port) {
  return "Another Morvanta helper runs on port " + std::to_string(port) +
         ", probably in a Terminal window: this one starts once it stops.";
}
std::string listeningLine(uint16_t port) {
  return "Listening on port " + std::to_string(port) + ", for pages of https://a.example.";
}
const std::string kWaitingSaid =
    "Every port is taken: waiting for a free port; log in /l/helper.log.";
std::string listeningSaid(uint16_t port) {
  return "Listening on port " + std::to_string(port) + "; log in /l/helper.log.";
}

TEST(PortLoop, WaitsWhileOtherProgramsHoldThePortsThenTakesTheFirstFreed) {
  auto first = std::make_unique<fixtures::HttpServer>();
  fixtures::HttpServer second;
  const uint16_t p1 = first->port(), p2 = second.port();
  Loop loop({p1, p2});
  ASSERT_TRUE(loop.waitForLast(takenLine(p1, p2))) << ::testing::PrintToString(loop.lines());
  // It keeps trying (each try asks both for a hello), and writes its line once.
  for (int i = 0; i < 500 && second.hits("/v1/hello") < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(second.hits("/v1/hello"), 3);
  EXPECT_EQ(loop.lines(), (std::vector<std::string>{takenLine(p1, p2)}));

  first.reset();  // the first port is free again
  ASSERT_TRUE(loop.waitForLast(listeningLine(p1))) << ::testing::PrintToString(loop.lines());
  const auto lines = loop.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].starts_with("Started (version 0.1.3): 0 font families")) << lines[1];
  // What took the port is this helper, answering hello.
  const auto hello = service::HelloAt(p1, 2s);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->Kind, "app");
  EXPECT_EQ(hello->Version, "0.1.3");

  loop.stop();
  ASSERT_TRUE(loop.waitForEnd());
  EXPECT_EQ(loop.lines().back(), "Stopped.");
  EXPECT_TRUE(loop.opened().empty());
  EXPECT_EQ(loop.told(), (std::vector<std::string>{kWaitingSaid, listeningSaid(p1)}));
}

TEST(PortLoop, AStopWhileWaitingEndsWithoutStopped) {
  // A plain listener that never answers (its hello probe runs into its time-out) counts as
  // another program too.
  auto silent = service::ListenAt(0);
  ASSERT_TRUE(silent);
  fixtures::HttpServer second;
  const uint16_t p1 = silent->Port(), p2 = second.port();
  Loop loop({p1, p2}, true);
  ASSERT_TRUE(loop.waitForLast(takenLine(p1, p2)));
  loop.stop();
  ASSERT_TRUE(loop.waitForEnd());
  EXPECT_EQ(loop.lines(), (std::vector<std::string>{takenLine(p1, p2)}));
  EXPECT_TRUE(loop.opened().empty());
  EXPECT_EQ(loop.told(), std::vector<std::string>{kWaitingSaid});
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(PidPathOf(loop.record()).value())));
}

TEST(PortLoop, AnAppOfAnotherVersionEndsThisOne) {
  for (const bool open : {false, true}) {
    fixtures::HttpServer other;
    other.on("/v1/hello", {200, kOtherVersion});
    fixtures::HttpServer later;  // never reached: the app on the first port settles it
    Loop loop({other.port(), later.port()}, open);
    ASSERT_TRUE(loop.waitForEnd()) << open;
    EXPECT_EQ(loop.lines(),
              (std::vector<std::string>{"Morvanta Helper runs already (port " +
                                        std::to_string(other.port()) + "): this one stops."}));
    EXPECT_EQ(loop.opened(), open ? std::vector<std::string>{"https://a.example/app/fonts/"}
                                  : std::vector<std::string>{});
    EXPECT_EQ(later.hits("/v1/hello"), 0);
    EXPECT_EQ(loop.told(),
              std::vector<std::string>{"Morvanta Helper runs already (port " +
                                       std::to_string(other.port()) + "): this one stops."});
  }
}

TEST(PortLoop, EachChangeOfSituationWritesItsLineAgain) {
  auto helper = std::make_unique<fixtures::HttpServer>();
  fixtures::HttpServer program;
  const uint16_t p1 = helper->port(), p2 = program.port();
  helper->on("/v1/hello", {200, kTerminalKind});
  Loop loop({p1, p2});
  ASSERT_TRUE(loop.waitForLast(otherLine(p1)));
  // The terminal helper goes away and a plain program takes its place: every port is taken.
  helper->on("/v1/hello", {404, "{}"});
  ASSERT_TRUE(loop.waitForLast(takenLine(p1, p2))) << ::testing::PrintToString(loop.lines());
  helper->on("/v1/hello", {200, kTerminalKind});
  ASSERT_TRUE(loop.waitForLast(otherLine(p1)));
  helper.reset();
  ASSERT_TRUE(loop.waitForLast(listeningLine(p1))) << ::testing::PrintToString(loop.lines());
  const auto lines = loop.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], otherLine(p1));
  EXPECT_EQ(lines[1], takenLine(p1, p2));
  EXPECT_EQ(lines[2], otherLine(p1));
  // The terminal hears of the wait once, however the situation changed meanwhile.
  EXPECT_EQ(loop.told(), (std::vector<std::string>{kWaitingSaid, listeningSaid(p1)}));
}

}  // namespace
}  // namespace app
