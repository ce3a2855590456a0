// A stretch of work that makes a great many small allocations from several threads at once: the
// saved catalogue's reading tasks (catalogue/saved_catalogue.cpp) hold one while they build tens
// of thousands of faces.
//
// glibc grows each thread's arena a few pages at a time, and every step is an mprotect that
// takes the process's memory-map lock, the same lock every first touch of a new page waits for.
// Eight threads that allocate at once then spend more time queued on that lock than building
// (at 50,000 files, three quarters of the reading). While a burst is held, arenas are made and
// grown in large steps instead; the pages are still only used when touched. When the last burst
// ends the steps are glibc's usual ones again. One lasting change (glibc's, documented with
// mallopt): once M_TOP_PAD has been set, blocks of 128 KiB and more always get mappings of
// their own, which go back to the system when freed, instead of a threshold that rises with
// the largest block freed. On Windows, whose heap grows otherwise, it does nothing.
#pragma once

namespace platform {

class AllocationBurst {
 public:
  AllocationBurst();
  ~AllocationBurst();
  AllocationBurst(const AllocationBurst&) = delete;
  AllocationBurst& operator=(const AllocationBurst&) = delete;
};

}  // namespace platform
