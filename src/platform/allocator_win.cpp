// The Windows heap (the low-fragmentation heap since Windows 7) decommits what it frees on its
// own, so there is nothing to limit or give back.
#include "platform/allocator.h"

namespace platform {

void LiftAllocatorArenaLimit() {}

unsigned AllocatingTasks(unsigned wanted) {
  return wanted;
}

void ReleaseFreeMemory() {}

int AllocatorArenas() {
  return 0;
}

}  // namespace platform
