// The arena limit holds from the start of the process: threads that allocate at once, as the
// first scan's tasks do before any server exists, share kAllocatorArenas arenas rather than
// making one each.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/allocator.h"

namespace platform {
namespace {

// The arenas in use once kThreads threads have each made their first allocation, all at once.
int arenasOfThreadsAllocatingAtOnce() {
  constexpr int kThreads = 12;
  std::mutex mu;
  std::condition_variable changed;
  int allocated = 0;
  bool release = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      // A thread's first allocation picks its arena; holding it keeps every thread alive (and
      // its arena taken) until all have allocated. Volatile, so that the pair of calls is not
      // taken out by the compiler.
      void* volatile held = std::malloc(4096);
      std::unique_lock lock(mu);
      ++allocated;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
      std::free(held);
    });
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return allocated == kThreads; }));
  }
  const int arenas = AllocatorArenas();
  {
    std::lock_guard lock(mu);
    release = true;
  }
  changed.notify_all();
  for (auto& t : threads) t.join();
  return arenas;
}

TEST(Allocator, ThreadsThatAllocateAtOnceShareTheLimitedArenas) {
  const int arenas = arenasOfThreadsAllocatingAtOnce();
  EXPECT_GE(arenas, 1);  // the count is read at all
  EXPECT_LE(arenas, kAllocatorArenas);
  // Tasks that allocate at once: one more than the arenas, never more than wanted.
  EXPECT_EQ(AllocatingTasks(8), static_cast<unsigned>(kAllocatorArenas) + 1);
  EXPECT_EQ(AllocatingTasks(1), 1u);
}

// The limit is fixed the first time a thread needs an arena, so the lift is tried in a process
// of its own, where no thread has allocated yet (gtest starts it afresh for the case).
TEST(Allocator, ALiftBeforeAnyThreadAllocatesGivesTheThreadsArenasOfTheirOwn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator has no arenas to count";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LiftAllocatorArenaLimit();
        if (AllocatingTasks(8) != 8) std::_Exit(2);  // as many tasks as asked for, once lifted
        std::_Exit(arenasOfThreadsAllocatingAtOnce() > kAllocatorArenas ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace platform
