// The allocator's side of keeping a long-running process small. glibc gives each thread that
// allocates at the same time an arena of its own and keeps what is freed in it for later; after
// a burst of answers on many threads that is memory the process holds but no longer uses. The
// HTTP server limits the arenas when it starts and gives freed memory back after large answers.
// On Windows the process heap returns what it frees by itself: both calls do nothing there.
#pragma once

namespace platform {

// At most count arenas from now on (threads beyond that share them). Call before the threads
// that allocate start; count below 1 is taken as 1.
void LimitAllocatorArenas(int count);

// Gives the memory that is free in every arena back to the system, as far as it can.
void ReleaseFreeMemory();

}  // namespace platform
