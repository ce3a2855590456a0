// The allocator's side of keeping a long-running process small. glibc gives each thread that
// allocates at the same time an arena of its own and keeps what is freed in it for later; after
// a burst of answers on many threads that is memory the process holds but no longer uses.
// Natively the process starts with at most kAllocatorArenas arenas (allocator_posix.cpp sets the
// limit before main, so that the threads of the first scan, which start before the server, make
// no more than the rest); the HTTP server gives freed memory back after bursts and large answers.
// On Windows the process heap returns what it frees by itself: the calls do nothing there.
#pragma once

namespace platform {

// The arenas of the whole process: the scan's tasks, the I/O threads and the workers share them.
// One more than the main arena, so that the I/O threads seldom wait for the scan's or the
// workers' allocations, and few enough that what a burst freed is not spread over many.
inline constexpr int kAllocatorArenas = 2;

// For a process that ends after its one scan (--list): its tasks may each have an arena of their
// own, as glibc gives by default (eight a core), since nothing they free outlives the process;
// held to kAllocatorArenas, eight tasks reading a saved catalogue of 50,000 files wait on each
// other's allocations for about as long again as the reading takes. Holds only when called
// before a second thread allocates: glibc fixes the limit the first time it makes an arena.
void LiftAllocatorArenaLimit();

// How many tasks that allocate a great many small objects at once are worth starting, at most
// wanted: held to kAllocatorArenas, one more than the arenas (the caller's task among them, which
// does other work first); more of them wait on each other's allocations rather than run (at
// 50,000 files three tasks read a saved catalogue in about two thirds of eight's time). Wanted
// once the limit is lifted, and where the allocator has no such limit.
unsigned AllocatingTasks(unsigned wanted);

// Gives the memory that is free in every arena back to the system, as far as it can.
void ReleaseFreeMemory();

// How many arenas the allocator has made so far in this process (0 where the system does not
// say), for the tests that hold the limit.
int AllocatorArenas();

}  // namespace platform
