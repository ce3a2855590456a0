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

TEST(Allocator, ThreadsThatAllocateAtOnceShareTheLimitedArenas) {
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
  EXPECT_GE(arenas, 1);  // the count is read at all
  EXPECT_LE(arenas, kAllocatorArenas);
}

}  // namespace
}  // namespace platform
