#include <gtest/gtest.h>

#include <deque>

#include "app/wait_for_helper.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

service::Hello helloOf(std::string kind, std::string version) {
  service::Hello h;
  h.App = service::kAppName;
  h.Kind = std::move(kind);
  h.Version = std::move(version);
  return h;
}

// A clock that moves only when the fakes say: each probe takes probeTime, each sleep its delay.
struct FakeTime {
  Clock::time_point t{};
  std::deque<std::optional<service::Hello>> answers;  // the last repeats
  std::chrono::milliseconds probeTime{0};
  int probes = 0;
  std::vector<std::chrono::milliseconds> sleeps;
  WaitSeams seams() {
    return {[this](const std::vector<uint16_t>& ports, std::chrono::milliseconds timeout) {
              EXPECT_EQ(ports, (std::vector<uint16_t>{7}));
              EXPECT_EQ(timeout, 1500ms);
              ++probes;
              t += probeTime;
              auto a = answers.front();
              if (answers.size() > 1) answers.pop_front();
              return a;
            },
            [this] { return t; },
            [this](std::chrono::milliseconds d) {
              sleeps.push_back(d);
              t += d;
            }};
  }
};

TEST(WaitForHelper, Answers) {
  const struct {
    std::string name;
    std::deque<std::optional<service::Hello>> answers;
    bool yes;
    int probes;
  } cases[] = {
      {"same version at once", {helloOf("app", "0.1.3")}, true, 1},
      {"another kind answers", {std::nullopt, helloOf("terminal", "2.0")}, true, 2},
      {"after three silent tries",
       {std::nullopt, std::nullopt, std::nullopt, helloOf("app", "0.1.3")},
       true,
       4},
      // An older app still holds the port: keep waiting for the new one.
      {"only an older app", {helloOf("app", "0.1.2")}, false, 67},
      {"nobody", {std::nullopt}, false, 67},
  };
  for (const auto& c : cases) {
    FakeTime time;
    time.answers = c.answers;
    EXPECT_EQ(WaitForHelper({7}, 20s, time.seams()), c.yes) << c.name;
    // 20 s at 300 ms a try, the probes taking no time: tries at 0, 0.3, ... 19.8 s.
    EXPECT_EQ(time.probes, c.probes) << c.name;
    for (auto d : time.sleeps) EXPECT_EQ(d, 300ms);
  }
}

TEST(WaitForHelper, AnAttemptUnderWayRunsToItsEnd) {
  FakeTime time;
  time.answers = {std::nullopt, std::nullopt, helloOf("app", "0.1.3")};
  time.probeTime = 4500ms;  // three ports of 1.5 s each
  // Tries start at 0, 4.8 and 9.6 s; the third starts before the 10 s limit and its answer
  // counts although it comes at 14.1 s.
  EXPECT_TRUE(WaitForHelper({7}, 10s, time.seams()));
  EXPECT_EQ(time.probes, 3);
  EXPECT_EQ(time.t - Clock::time_point{}, 14100ms);
}

TEST(SameProgram, KindAppAndThisVersion) {
  EXPECT_TRUE(SameProgram(helloOf("app", "0.1.3")));
  EXPECT_FALSE(SameProgram(helloOf("app", "0.1.4")));
  EXPECT_FALSE(SameProgram(helloOf("", "0.1.3")));
}

}  // namespace
}  // namespace app
