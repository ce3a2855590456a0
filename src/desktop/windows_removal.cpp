// Removal's rules: the order of its steps, the folder deletion with its retries and the
// delayed-delete command.
#include "desktop/windows_removal.h"

#include <chrono>
#include <thread>

#include "platform/file_writes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/small_files.h"
#include "platform/text.h"

namespace desktop {

std::string deleteLaterCommand(std::string_view folder) {
  // Appended piece by piece: "x" + std::string trips a false -Wrestrict in the mingw g++ 12.
  std::string quoted(1, '"');
  quoted += folder;
  quoted += '"';
  std::string line =
      "cmd.exe /d /c for /l %i in (1,1,30) do @(ping -n 2 127.0.0.1 >nul & rmdir /s /q ";
  line += quoted;
  line += " 2>nul & if not exist ";
  line += quoted;
  line += " exit)";
  return line;
}

void deleteLater(const platform::Processes& processes, std::string_view systemFolder,
                 const std::string& folder) {
  // Without the system folder cmd.exe would be looked for where a planted copy could be.
  if (systemFolder.empty()) return;
  platform::StartRequest request{platform::JoinWindows({systemFolder, "cmd.exe"}),
                                 deleteLaterCommand(folder), platform::JoinPath({folder, ".."}),
                                 kDeleteLaterFlags};
  if (processes.StartHidden(request)) return;
  request.flags = kDeleteLaterFallbackFlags;
  (void)processes.StartHidden(request);
}

void removeFolder(const std::string& folder, int tries, std::function<void()> pause) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (platform::DeleteTree(folder)) return;
    if (attempt + 1 == tries) return;
    if (pause)
      pause();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

bool RunsInside(std::string_view executable, std::string_view folder) {
  if (executable.empty() || folder.empty()) return false;
  const std::string path = platform::LowerCase(executable);
  const std::string prefix = platform::LowerCase(folder);
  return path.size() > prefix.size() && path.starts_with(prefix) &&
         platform::IsWindowsSeparator(path[prefix.size()]);
}

Removal RemoveAppWith(const Context& context, const std::optional<Places>& places,
                      const RemovalSeams& seams) {
  using platform::RegistryRoot;
  Removal removal;
  if (auto run = seams.registry.OpenForSetting(RegistryRoot::CurrentUser, std::string(kRunKey)))
    removal.LoginEntry = run->DeleteValue(std::string(kRunValue)).has_value();
  (void)seams.registry.DeleteKey(RegistryRoot::CurrentUser, std::string(kUninstallKey));
  // A relative data or install folder would be the working folder's: nothing is deleted then.
  if (places) {
    removal.Stopped = stopRunning(seams.processes, *places);
    const bool there = platform::Exists(places->dataDir);
    if (platform::DeleteTree(places->dataDir) && there) removal.Deleted.push_back(places->dataDir);
  }
  std::string executable = seams.processes.ExecutablePath().value_or("");
  bool inside = places && RunsInside(executable, places->installDir);
  if (places && !inside) {
    const bool there = platform::Exists(places->installDir);
    removeFolder(places->installDir, 20, seams.pause);
    if (there && !platform::Exists(places->installDir))
      removal.Deleted.push_back(places->installDir);
  }
  if (!context.Quiet && seams.tell) seams.tell(seams.words ? seams.words("removed") : "");
  // Deleted once this process has ended: the folder is reported as it will be.
  if (inside) {
    deleteLater(seams.processes, seams.systemFolder, places->installDir);
    removal.Deleted.push_back(places->installDir);
  }
  return removal;
}

}  // namespace desktop
