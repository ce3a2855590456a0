#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>
#include "platform/stop.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// The watcher's hidden window, a top-level window of this process.
HWND watcherWindow() {
  return FindWindowW(L"MorvantaHelperStopWindow", nullptr);
}

// Wine makes windows only with a display (scripts/test.sh starts Xvfb for the run); Windows
// always has one.
bool noDisplay() {
  wchar_t buf[8];
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return wine && GetEnvironmentVariableW(L"DISPLAY", buf, 8) == 0;
}

#define SKIP_WITHOUT_DISPLAY() \
  if (noDisplay()) GTEST_SKIP() << "Wine without a display makes no windows"

bool stopsWithin(const platform::StopSource& stop, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!stop.stop_requested() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  return stop.stop_requested();
}

TEST(StopSignals, CloseRequestEndsTheStop) {
  SKIP_WITHOUT_DISPLAY();
  platform::StopSource stop;
  StopSignals signals(stop);
  HWND window = watcherWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(GetParent(window), nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(stopsWithin(stop, 5s));
}

TEST(StopSignals, SessionEndWaitsForTheLoopToFinish) {
  SKIP_WITHOUT_DISPLAY();
  platform::StopSource stop;
  StopSignals signals(stop);
  HWND window = watcherWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_FALSE(stop.stop_requested());  // asking is not ending
  // The loop finishes 300 ms after the stop; the session's end is answered only then.
  std::thread loop([&] {
    while (!stop.stop_requested()) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(300ms);
    signals.Finished();
  });
  const auto before = std::chrono::steady_clock::now();
  SendMessageW(window, WM_ENDSESSION, TRUE, 0);
  const auto took = std::chrono::steady_clock::now() - before;
  loop.join();
  EXPECT_TRUE(stop.stop_requested());
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, StopSignals::kFinishLimit);
}

TEST(StopSignals, CancelledSessionEndDoesNotStop) {
  SKIP_WITHOUT_DISPLAY();
  platform::StopSource stop;
  StopSignals signals(stop);
  SendMessageW(watcherWindow(), WM_ENDSESSION, FALSE, 0);
  EXPECT_FALSE(stop.stop_requested());
}

}  // namespace
}  // namespace platform
