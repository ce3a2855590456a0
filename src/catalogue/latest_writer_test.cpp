// LatestWriter: what is handed while the task is busy waits, and a later item replaces it; the
// task ends when nothing waits and starts again for the next item.
#include "catalogue/latest_writer.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace catalogue {
namespace {

TEST(LatestWriterTest, WhatWaitsIsReplacedByTheLatest) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> firstBegun;
  std::mutex mu;
  std::vector<int> worked;
  LatestWriter<int> writer([&](int item) {
    if (item == 1) {
      firstBegun.set_value();
      released.wait();
    }
    std::lock_guard lock(mu);
    worked.push_back(item);
  });
  EXPECT_TRUE(writer.idle(std::chrono::milliseconds(0)));
  writer.hand(1);
  firstBegun.get_future().wait();
  writer.hand(2);
  writer.hand(3);  // 2 has not begun: 3 takes its place
  EXPECT_TRUE(writer.busy());
  EXPECT_FALSE(writer.idle(std::chrono::milliseconds(50)));
  release.set_value();
  ASSERT_TRUE(writer.idle(std::chrono::seconds(10)));
  EXPECT_FALSE(writer.busy());
  // A task that ended starts again.
  writer.hand(4);
  ASSERT_TRUE(writer.idle(std::chrono::seconds(10)));
  std::lock_guard lock(mu);
  EXPECT_EQ(worked, (std::vector<int>{1, 3, 4}));
}

}  // namespace
}  // namespace catalogue
