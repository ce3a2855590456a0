// The stop request: waits that end at the stop or their deadline, callbacks that run once, and
// the race that hung the standard type on the Windows build (a callback going while the stop is
// requested on another thread), run many times on both builds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/stop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Stop, WaitsEndAtTheStopOrTheirDeadline) {
  StopSource source;
  StopToken token = source.get_token();
  EXPECT_TRUE(token.stop_possible());
  EXPECT_FALSE(token.WaitFor(20ms));  // the deadline
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(source.request_stop());
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(token.WaitFor(60s));  // the stop, long before the deadline
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  token.Wait();  // returns at once once stopped
  stopper.join();
  EXPECT_FALSE(source.request_stop());  // only the first request makes it
  EXPECT_TRUE(token.stop_requested());
  EXPECT_TRUE(token.WaitFor(0ms));

  // Without a state nothing stops: the wait runs to its deadline.
  StopSource none(kNoStopState);
  EXPECT_FALSE(none.request_stop());
  EXPECT_FALSE(none.get_token().stop_possible());
  EXPECT_FALSE(none.get_token().WaitFor(10ms));
  EXPECT_FALSE(StopToken().stop_requested());
}

TEST(Stop, CallbacksRunOnceAtTheStopAndNotAfterTheyGo) {
  StopSource source;
  int early = 0, gone = 0, late = 0;
  StopCallback first(source.get_token(), [&] { ++early; });
  { StopCallback second(source.get_token(), [&] { ++gone; }); }
  EXPECT_EQ(early, 0);
  source.request_stop();
  source.request_stop();
  EXPECT_EQ(early, 1);
  EXPECT_EQ(gone, 0);
  // Made after the stop: runs at once, on this thread.
  StopCallback after(source.get_token(), [&] { ++late; });
  EXPECT_EQ(late, 1);
  // A callback may ask whether the stop was requested (no lock is taken for it).
  StopSource other;
  bool seen = false;
  StopCallback asks(other.get_token(), [&] { seen = other.stop_requested(); });
  other.request_stop();
  EXPECT_TRUE(seen);
}

TEST(Stop, ACallbackGoingWhileTheStopIsRequestedNeverHangs) {
  // Each round: one thread waits briefly with a callback registered and lets it go as the wait
  // ends; another requests the stop at about that moment. Every round must end.
  for (int round = 0; round < 2000; ++round) {
    StopSource source;
    std::atomic<int> ran{0};
    std::thread waiter([&] {
      StopCallback onStop(source.get_token(), [&] { ran.fetch_add(1); });
      (void)source.get_token().WaitFor(std::chrono::microseconds(round % 50));
    });
    if (round % 3 == 0) std::this_thread::yield();
    source.request_stop();
    waiter.join();
    EXPECT_LE(ran.load(), 1);
  }
}

}  // namespace
}  // namespace platform
