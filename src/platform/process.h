// This process and other programs, one interface on every system: the current process id (the
// serving loop's pid file), this program's own path, starting a program detached without waiting
// for it (the login item, opening a page), and opening another process by its id to see which
// program it runs and to end it (installation and removal stop the helper a pid file names).
//
// Processes is abstract so that the installation's and removal's rules run in native tests
// against a fake that records what would have been started or stopped; SystemProcesses gives the
// real one on each system.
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

// What to start. Each system reads the form of the arguments it passes on: Windows hands a
// process one command line, POSIX a list of arguments.
struct StartRequest {
  // The program's full path, never looked up on a search path; on POSIX a name without a "/" is
  // looked up in PATH (xdg-open).
  std::string program;
  std::string commandLine;  // Windows: handed to the system verbatim, not quoted again
  std::string folder;       // the working folder; empty for this process's
  uint32_t flags = 0;       // Windows: the creation flags (CREATE_NO_WINDOW, DETACHED_PROCESS, ...)
  std::vector<std::string> arguments;  // POSIX: the arguments after the program's name
  bool operator==(const StartRequest&) const = default;
};

// Another process, held open until the object goes; holding it keeps the process looked at the
// one that is ended, even when its id is given to a new process meanwhile. Windows opens it for
// SYNCHRONIZE, PROCESS_QUERY_LIMITED_INFORMATION and PROCESS_TERMINATE; Linux holds a pidfd.
class OtherProcess {
 public:
  virtual ~OtherProcess() = default;
  // The full path of the program it runs (in Win32 form on Windows); none when it cannot be
  // asked or the process is gone.
  virtual std::optional<std::string> ImagePath() const = 0;
  // Ends it and waits up to waitMs for it to be gone; neither result is reported. Windows ends it
  // at once with exit code 0; POSIX sends a termination request (SIGTERM), which the helper
  // answers by logging "Stopped." and removing its pid file.
  virtual void Terminate(uint32_t waitMs) = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // The full path of this program's executable.
  virtual std::expected<std::string, std::string> ExecutablePath() const = 0;
  // This process's id.
  virtual uint32_t CurrentId() const = 0;
  // Starts request's program and lets it go: on Windows with its window hidden (its handles are
  // closed at once), on POSIX in a session of its own with its standard streams on /dev/null (a
  // thread reaps it should it end before this process).
  virtual std::expected<void, std::string> StartHidden(const StartRequest& request) const = 0;
  // The process with this id; null when there is none or it may not be opened.
  virtual std::unique_ptr<OtherProcess> Open(uint32_t id) const = 0;
};

// The processes of this computer.
const Processes& SystemProcesses();

// The Windows system folder (GetSystemDirectoryW), where the system's own programs and
// libraries are taken from: never the program's folder, the working folder or the search path.
// None when it cannot be found, and on every other system.
std::optional<std::string> SystemFolder();

}  // namespace platform
