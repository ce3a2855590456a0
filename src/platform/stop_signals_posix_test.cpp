/*
 * Sends this process real SIGINT and SIGTERM signals and checks that a live watcher turns each
 * into a stop of its source.
 */
#include "platform/stop_signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include "platform/stop.h"

namespace platform {
namespace {

bool stopsWithin(const platform::StopSource& stop, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!stop.stop_requested() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return stop.stop_requested();
}

TEST(StopSignals, InterruptAndTerminationEndTheStop) {
  for (int sig : {SIGINT, SIGTERM}) {
    platform::StopSource stop;
    // Must exist before the kill: without it the signal's default action would end the test
    // binary.
    StopSignals signals(stop);
    EXPECT_FALSE(stop.stop_requested());
    ::kill(::getpid(), sig);
    EXPECT_TRUE(stopsWithin(stop, std::chrono::seconds(5))) << sig;
  }
}

}  // namespace
}  // namespace platform
