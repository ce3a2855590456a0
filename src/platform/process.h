// This process and other programs: the current process id (the serving loop's pid file), and on
// POSIX starting a program without a shell (opening a page with xdg-open) and asking another
// process to stop (removal stops the helper named by the pid file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The id of the running process.
uint64_t CurrentProcessID();

#ifndef _WIN32
// Starts argv[0], looked up in PATH, with argv as its arguments: no shell sees them, so an
// address with spaces or quotes stays one argument. Does not wait for it (a thread reaps it).
// False when it could not be started (not installed, no such program).
bool StartProgram(const std::vector<std::string>& argv);

// The real path of the program process pid runs; empty when it is gone or cannot be looked at.
std::string ProgramOf(uint64_t pid);

// Sends pid a termination request (SIGTERM); false when there is no such process or it may not
// be signalled.
bool AskToStop(uint64_t pid);

// Whether a process with this id exists (and is not a zombie we could never see go).
bool ProcessExists(uint64_t pid);
#endif

}  // namespace platform
