// glibc's mallopt and malloc_trim. Under the sanitizers their allocator answers both calls and
// ignores them, which is fine: only the limit changes, never a result.
#include <malloc.h>

#include "platform/allocator.h"

namespace platform {

namespace {

// glibc raises its thresholds by itself after a large block is freed (up to 32 MiB for mapping a
// block, twice that for trimming), and malloc_trim never trims the top of an arena other than the
// main one: after one large read, megabytes freed at the top of a worker's arena stay in the
// process for good. Fixed thresholds stop the raising, so the top of every arena is given back
// whenever more than this is free there, and blocks this large are mapped on their own.
constexpr int kTrimThreshold = 128 * 1024;

}  // namespace

void LimitAllocatorArenas(int count) {
  ::mallopt(M_ARENA_MAX, count < 1 ? 1 : count);
  ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  ::mallopt(M_MMAP_THRESHOLD, kTrimThreshold);
}

void ReleaseFreeMemory() {
  ::malloc_trim(0);
}

}  // namespace platform
