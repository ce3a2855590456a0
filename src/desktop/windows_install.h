// The per-user installation: a copy of the program in the user's local programs folder, a login
// item that starts it with --serve at each sign-in, an entry in Windows' list of installed
// programs, and the start of the installed copy. The entry calls setUp for a start by hand;
// removal uses stopRunning and the places below.
//
// The rules are written against seams (the registry, processes, and the places they work in),
// so they run in native tests against fakes; install_win.cpp gives the real ones to setUp(app).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace windows {

inline constexpr std::string_view programFileName = "Morvanta Helper.exe";
inline constexpr std::string_view runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view runValue = "Morvanta Helper";
inline constexpr std::string_view uninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MorvantaHelper";
// DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP: the login item outlives the start by hand.
inline constexpr uint32_t loginItemFlags = 0x00000208;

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
std::optional<Places> placesOf(const catalogue::Env& env, const std::string& localAppData);

// Whether a and b name the same file: cleaned, then compared ignoring letter case.
bool samePath(std::string_view a, std::string_view b);

// The seams the rules work through, and the logger (may be null).
struct Seams {
  const platform::Registry& registry;
  const platform::Processes& processes;
};

// Copies source to target through target + ".new", renamed over target at the end: target is
// either the old file or the whole new one, never half written. A failed copy deletes the
// ".new" file.
std::expected<void, std::string> copyFile(const std::string& source, const std::string& target);

// The value of the Run key's "Morvanta Helper" for program.
std::string runCommand(std::string_view program);

// Writes the login item and the Uninstall entry for program. Fails when the Run key or value or
// the Uninstall key cannot be written; failures of the Uninstall entry's values are passed over.
// (Named registerProgram: "register" is a word of the language.)
std::expected<void, std::string> registerProgram(const platform::Registry& registry,
                                                 std::string_view site, const std::string& program);

// Stops the process whose id pidFile holds, when it runs the program named programName (letter
// case ignored) and is not this process; waits up to 5 s. Reports nothing.
void stopProcess(const platform::Processes& processes, const std::string& pidFile,
                 std::string_view programName);

// stopProcess with the data folder's pid file and "Morvanta Helper.exe".
void stopRunning(const platform::Processes& processes, const Places& places);

// Takes away the older command-line helper when its start-up script is there; reports nothing.
void removeCLIService(const platform::Processes& processes, const Places& places, app::Logger* log);

struct SetUpResult {
  bool started = false;              // true only when every step succeeded
  std::optional<std::string> error;  // the first failure's description
};

// Installs and starts the installed copy (see install_win.cpp for the real seams). places none
// (no absolute local application data folder) fails before anything is touched.
SetUpResult setUpWith(const app::app& app, const std::optional<Places>& places, const Seams& seams);

#ifdef _WIN32
// setUpWith the registry and processes of this PC and the places of app's environment.
SetUpResult setUp(const app::app& app);
void stopRunning(const app::app& app);
#endif

}  // namespace windows
