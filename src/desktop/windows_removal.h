// Taking the program off a Windows PC for the current user: the login item and the Uninstall
// entry go, the running instance is stopped, the data folder and the install folder are deleted.
// desktop::RemoveApp (integration_win.cpp) calls it for --uninstall and for the running
// dialog's remove button.
//
// When removal runs from the installed program itself, its own folder cannot go while it runs:
// a hidden cmd.exe started last (deleteLater) keeps trying for about half a minute.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "desktop/context.h"
#include "desktop/windows_install.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace desktop {

// CREATE_BREAKAWAY_FROM_JOB | CREATE_NO_WINDOW, then CREATE_NO_WINDOW alone when the job does not
// allow breaking away.
inline constexpr uint32_t kDeleteLaterFlags = 0x09000000;
inline constexpr uint32_t kDeleteLaterFallbackFlags = 0x08000000;

// The delayed-delete command line for folder: up to 30 passes, each waiting about a second (two
// pings of the loopback address) and then deleting folder, ending as soon as it is gone.
std::string deleteLaterCommand(std::string_view folder);

// Starts that command for folder: cmd.exe from systemFolder, the working folder folder's parent
// (so the command itself never holds folder open), no window; returns at once.
void deleteLater(const platform::Processes& processes, std::string_view systemFolder,
                 const std::string& folder);

// Deletes folder with its contents, trying up to tries times with pause between them (a folder
// that does not exist counts as deleted); the failure is passed over.
void removeFolder(const std::string& folder, int tries = 20, std::function<void()> pause = nullptr);

// Whether executable lies inside folder: its path, lower-cased, begins with folder's path,
// lower-cased and followed by a separator ("\\" or "/").
bool RunsInside(std::string_view executable, std::string_view folder);

struct RemovalSeams {
  const platform::Registry& registry;
  const platform::Processes& processes;
  std::string systemFolder;                            // where cmd.exe is taken from
  std::function<void()> pause;                         // between removeFolder's tries; null: 250 ms
  std::function<std::string(std::string_view)> words;  // the text of a word key
  std::function<void(const std::string&)> tell;        // the message box
};

// Takes the program away through seams; every step is tried and a failure of any is passed
// over. Shows the "removed" words unless context.quiet. places none (no absolute local
// application data folder): the registry entries still go and nothing is stopped or deleted on
// the file system. Gives what it found and took away.
Removal RemoveAppWith(const Context& context, const std::optional<Places>& places,
                      const RemovalSeams& seams);

}  // namespace desktop
