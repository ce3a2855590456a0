// glibc's M_TOP_PAD: the room an arena is given beyond what an allocation needs, when the arena
// is made or grown. The bursts of several threads overlap, so the first to begin sets it and the
// last to end puts back glibc's own value.
#include <malloc.h>

#include <cstddef>
#include <mutex>

#include "platform/allocation_burst.h"

namespace platform {
namespace {

// An arena of a thread other than the first is at most 64 MiB on 64-bit systems: a burst makes
// each one whole at once.
constexpr int kBurstTopPad = 64 << 20;
// glibc's default (DEFAULT_TOP_PAD).
constexpr int kUsualTopPad = 128 << 10;

std::mutex& burstLock() {
  static std::mutex mu;
  return mu;
}
int bursts = 0;  // under burstLock

}  // namespace

AllocationBurst::AllocationBurst() {
  std::lock_guard lock(burstLock());
  if (bursts++ == 0) ::mallopt(M_TOP_PAD, kBurstTopPad);
}

AllocationBurst::~AllocationBurst() {
  std::lock_guard lock(burstLock());
  if (--bursts == 0) ::mallopt(M_TOP_PAD, kUsualTopPad);
}

}  // namespace platform
