// glibc's mallopt and malloc_trim. Under the sanitizers their allocator answers both calls and
// ignores them, which is fine: only the limit changes, never a result.
//
// The arena limit is set by a constructor that runs before main. Set later, by the server, it
// came after the first scan had started its tasks: each of them made an arena of its own (six to
// eight in all), the I/O threads and workers were then spread over those, and what a load freed
// stayed resident in every one (about 1.5 MB more after ten minutes of mixed clients than with
// two arenas).
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/allocator.h"

namespace platform {

namespace {

// Whether the limit was lifted; set once, before the tasks that read it start.
std::atomic<bool> lifted{false};

[[gnu::constructor(101)]] void limitArenasAtStart() {
  ::mallopt(M_ARENA_MAX, kAllocatorArenas);
}

}  // namespace

void LiftAllocatorArenaLimit() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  ::mallopt(M_ARENA_MAX, static_cast<int>(8 * cores));
  lifted = true;
}

unsigned AllocatingTasks(unsigned wanted) {
  if (lifted) return wanted;
  return std::min(wanted, static_cast<unsigned>(kAllocatorArenas) + 1);
}

void ReleaseFreeMemory() {
  ::malloc_trim(0);
}

int AllocatorArenas() {
  // malloc_info writes one <heap nr="..."> element per arena.
  char* text = nullptr;
  size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  if (out == nullptr) return 0;
  const int written = ::malloc_info(0, out);
  ::fclose(out);
  int arenas = 0;
  if (written == 0 && text != nullptr) {
    const std::string xml(text, size);
    for (size_t at = xml.find("<heap nr="); at != std::string::npos;
         at = xml.find("<heap nr=", at + 1))
      ++arenas;
  }
  ::free(text);
  return arenas;
}

}  // namespace platform
