#include "service/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace service {
namespace {

using namespace std::chrono_literals;

// Holds tasks until opened, and counts how many are held at once.
class Gate {
 public:
  void Hold() {
    std::unique_lock lock(mu_);
    ++inside_;
    most_ = std::max(most_, inside_);
    changed_.notify_all();
    changed_.wait_for(lock, 10s, [&] { return open_; });
    --inside_;
  }
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  // Whether n tasks are held at once by the deadline.
  bool Holds(int n) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 10s, [&] { return inside_ >= n; });
  }
  int Most() {
    std::lock_guard lock(mu_);
    return most_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool open_ = false;
  int inside_ = 0;
  int most_ = 0;
};

TEST(WorkerPool, StartsAThreadOnlyWhenEveryStartedOneIsBusy) {
  WorkerPool pool(8);
  EXPECT_EQ(pool.Started(), 0u) << "a pool nobody posted to has started no thread";
  std::atomic<int> ran{0};
  // One task after the other: the one thread, idle again, takes each.
  for (int i = 0; i < 5; ++i) {
    pool.Post([&] { ++ran; });
    for (auto end = std::chrono::steady_clock::now() + 10s;
         ran.load() <= i && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(1ms);
    // Ran, and the thread is back waiting before the next post (it has nothing else to do).
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(ran.load(), 5);
  EXPECT_EQ(pool.Started(), 1u);
  // Tasks that wait for each other need a thread each.
  Gate gate;
  for (int i = 0; i < 3; ++i) pool.Post([&] { gate.Hold(); });
  EXPECT_TRUE(gate.Holds(3)) << "three tasks held at once need three threads";
  EXPECT_EQ(pool.Started(), 3u);
  gate.Open();
  pool.Join();
}

TEST(WorkerPool, NeverMoreThreadsThanTheMostAndEveryTaskRuns) {
  struct Case {
    size_t most;
    int tasks;
  };
  for (const Case& c : {Case{1, 5}, Case{3, 10}, Case{4, 4}}) {
    SCOPED_TRACE(testing::Message() << c.most << " threads at most, " << c.tasks << " tasks");
    Gate gate;
    std::atomic<int> ran{0};
    {
      WorkerPool pool(c.most);
      for (int i = 0; i < c.tasks; ++i)
        pool.Post([&] {
          gate.Hold();
          ++ran;
        });
      EXPECT_TRUE(gate.Holds(static_cast<int>(c.most)));
      EXPECT_EQ(pool.Started(), c.most);
      gate.Open();
      pool.Join();  // waits for the queued ones too
      EXPECT_EQ(ran.load(), c.tasks);
    }
    EXPECT_EQ(gate.Most(), static_cast<int>(c.most));
  }
}

TEST(WorkerPool, FillStartsTheRestAndAPoolGoneUnjoinedDropsWhatItHasNotBegun) {
  WorkerPool filled(5);
  filled.Fill();
  EXPECT_EQ(filled.Started(), 5u);
  filled.Fill();
  EXPECT_EQ(filled.Started(), 5u);

  Gate gate;
  std::atomic<int> ran{0};
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  std::optional<WorkerPool> pool(std::in_place, 1);
  pool->Post([&] { gate.Hold(); });
  ASSERT_TRUE(gate.Holds(1));
  pool->Post([&ran, held = std::move(held)] { ++ran; });
  std::thread opener([&] {
    std::this_thread::sleep_for(200ms);
    gate.Open();
  });
  // The pool goes while its one thread is busy: the task behind it is dropped, not run, once
  // the busy one returns.
  pool.reset();
  opener.join();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(watch.expired()) << "what the dropped task held is let go";
}

TEST(WorkerPool, AfterJoinATaskIsKeptUnrun) {
  std::atomic<int> ran{0};
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  {
    WorkerPool pool(2);
    pool.Post([&] { ++ran; });
    pool.Join();
    EXPECT_EQ(ran.load(), 1);
    pool.Post([&ran, held = std::move(held)] { ++ran; });
    pool.Fill();
    EXPECT_EQ(pool.Started(), 0u) << "a joined pool starts nothing";
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace service
