// This process and other programs: the current process id (the serving loop's pid file); on
// POSIX starting a program without a shell (opening a page with xdg-open) and asking another
// process to stop (removal stops the helper named by the pid file); and, as installing and
// removing the program on Windows need them, this program's own path, starting a program hidden
// without waiting for it, and opening another process by its id to see which program it runs
// and to end it.
//
// Processes is abstract so that the installation's and removal's rules run in native tests
// against a fake that records what would have been started or stopped; the Windows build gives
// the real one (SystemProcesses).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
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

struct StartRequest {
  std::string program;      // the program's full path; never looked up on a search path
  std::string commandLine;  // handed to the system verbatim, not quoted again
  std::string folder;       // the working folder; empty for this process's
  uint32_t flags = 0;       // the creation flags (CREATE_NO_WINDOW, DETACHED_PROCESS, ...)
  bool operator==(const StartRequest&) const = default;
};

// Another process, opened for SYNCHRONIZE, PROCESS_QUERY_LIMITED_INFORMATION and
// PROCESS_TERMINATE; the handle is closed when the object goes. Holding it keeps the id from
// being given to a new process, so the program looked at is the one that is ended.
class OtherProcess {
 public:
  virtual ~OtherProcess() = default;
  // The full path of the program it runs, in Win32 form; none when it cannot be asked.
  virtual std::optional<std::string> ImagePath() const = 0;
  // Ends it with exit code 0 and waits up to waitMs for it to be gone; neither result is
  // reported.
  virtual void Terminate(uint32_t waitMs) = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // The full path of this program's executable.
  virtual std::expected<std::string, std::string> ExecutablePath() const = 0;
  // This process's id.
  virtual uint32_t CurrentId() const = 0;
  // Starts request's program with its window hidden and lets it go (its handles are closed at
  // once).
  virtual std::expected<void, std::string> StartHidden(const StartRequest& request) const = 0;
  // The process with this id; null when there is none or it may not be opened.
  virtual std::unique_ptr<OtherProcess> Open(uint32_t id) const = 0;
};

#ifdef _WIN32
// The processes of this PC.
const Processes& SystemProcesses();

// The Windows system folder (GetSystemDirectoryW), where the system's own programs and
// libraries are taken from: never the program's folder, the working folder or the search path. None
// when it cannot be found.
std::optional<std::string> SystemFolder();
#endif

}  // namespace platform
