// glibc's mallopt and malloc_trim. Under the sanitizers their allocator answers both calls and
// ignores them, which is fine: only the limit changes, never a result.
#include <malloc.h>

#include "platform/allocator.h"

namespace platform {

void LimitAllocatorArenas(int count) {
  ::mallopt(M_ARENA_MAX, count < 1 ? 1 : count);
}

void ReleaseFreeMemory() {
  ::malloc_trim(0);
}

}  // namespace platform
