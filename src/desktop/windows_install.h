// The per-user installation on Windows: a copy of the program in the user's local programs
// folder, a login item that starts it with --serve at each sign-in, an entry in Windows' list of
// installed programs, and the start of the installed copy. desktop::SetUp (integration_win.cpp)
// calls SetUpWith for a start by hand; RemoveAppWith (windows_removal.cpp) uses stopRunning and
// the places and registry names below.
//
// The rules are written against seams (the registry, processes, and the places they work in),
// so they run in native tests against fakes; integration_win.cpp gives the real ones.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/context.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace desktop {

inline constexpr std::string_view kProgramFileName = "Morvanta Helper.exe";
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValue = "Morvanta Helper";
inline constexpr std::string_view kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MorvantaHelper";
// DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP: the login item outlives the start by hand.
inline constexpr uint32_t kLoginItemFlags = 0x00000208;

// The folders and files of the installation and of the older command-line helper.
struct Places {
  std::string localAppData;  // the local application data folder
  std::string dataDir;       // localAppData\Morvanta Helper
  std::string pidFile;       // dataDir\helper.pid
  std::string installDir;    // localAppData\Programs\Morvanta Helper
  std::string program;       // installDir\Morvanta Helper.exe
  std::string
      oldScript;  // Roaming\Microsoft\Windows\Start Menu\Programs\Startup\Morvanta helper.vbs
  std::string oldFolder;   // localAppData\Morvanta\helper
  std::string oldPidFile;  // oldFolder\helper.pid
  std::string oldLog;      // localAppData\Morvanta\helper.log
};

// The places for env, under the local application data folder localAppData. None when that is
// not an absolute path (neither LOCALAPPDATA nor a home folder known): a relative path would
// install into, and removal would delete from, whatever the working folder is.
std::optional<Places> PlacesOf(const catalogue::Env& env, const std::string& localAppData);

// Whether a and b name the same file: cleaned, then compared ignoring letter case.
bool SamePath(std::string_view a, std::string_view b);

// The seams set-up works through: the registry and the processes (the log is the context's).
struct Seams {
  const platform::Registry& registry;
  const platform::Processes& processes;
};

// The value of the Run key's "Morvanta Helper" for program.
std::string RunCommand(std::string_view program);

// Writes the login item and the Uninstall entry for program. Fails when the Run key or value or
// the Uninstall key cannot be written; failures of the Uninstall entry's values are passed over.
// (Named registerProgram: "register" is a word of the language.)
std::expected<void, std::string> registerProgram(const platform::Registry& registry,
                                                 std::string_view site, const std::string& program);

// Stops the process whose id pidFile holds, when it runs the program named programName (letter
// case ignored) and is not this process; waits up to 5 s. Whether it was asked to end.
bool stopProcess(const platform::Processes& processes, const std::string& pidFile,
                 std::string_view programName);

// stopProcess with the data folder's pid file and "Morvanta Helper.exe".
bool stopRunning(const platform::Processes& processes, const Places& places);

// Takes away the older command-line helper when its start-up script is there, and logs that.
void removeCLIService(const platform::Processes& processes, const Places& places,
                      const LogLine& log);

struct SetUpResult {
  bool started = false;              // true only when every step succeeded
  std::optional<std::string> error;  // the first failure's description
};

// Installs and starts the installed copy (see integration_win.cpp for the real seams). places none
// (no absolute local application data folder) fails before anything is touched.
SetUpResult SetUpWith(const Context& context, const std::optional<Places>& places,
                      const Seams& seams);

}  // namespace desktop
