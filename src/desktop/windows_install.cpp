// The installation's rules: places, the copy, the registry values, stopping a running copy and
// taking the older helper away, and set-up in its order.
#include "desktop/windows_install.h"

#include <array>
#include <vector>

#include "catalogue/data_folder.h"
#include "catalogue/pid_file.h"
#include "desktop/copy_over.h"
#include "platform/data_files.h"
#include "platform/file_writes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/read_only_file.h"
#include "platform/small_files.h"
#include "platform/text.h"

namespace desktop {
namespace {

// The folder part of path.
std::string parentOf(const std::string& path) {
  return platform::JoinPath({path, ".."});
}

}  // namespace

// Only builds path strings; nothing on disk is looked at or created here. With
// C:\Users\a\AppData\Local the program becomes C:\Users\a\AppData\Local\Programs\Morvanta
// Helper\Morvanta Helper.exe, while its pid file goes under C:\Users\a\AppData\Local\Morvanta
// Helper, so program and data stay in separate folders.
std::optional<Places> PlacesOf(const catalogue::Env& env, const std::string& localAppData) {
  if (!catalogue::IsAbsolutePath(env, localAppData)) return std::nullopt;
  Places p;
  p.localAppData = platform::CleanPath(localAppData);
  p.dataDir = platform::JoinPath({localAppData, "Morvanta Helper"});
  p.pidFile = platform::JoinPath({p.dataDir, catalogue::kPidFileName});
  p.installDir = platform::JoinPath({localAppData, "Programs", "Morvanta Helper"});
  p.program = platform::JoinPath({p.installDir, kProgramFileName});
  std::string roaming = env.get({"APPDATA"});
  // With no home folder either, this gives a relative path, which the check below refuses;
  // oldScript then stays empty, and removeCLIService takes that as nothing to remove.
  if (roaming.empty()) roaming = platform::JoinPath({env.Home, "AppData", "Roaming"});
  // A roaming folder that is not absolute names no script of this user: nothing is looked at.
  if (catalogue::IsAbsolutePath(env, roaming))
    p.oldScript = platform::JoinPath({roaming, "Microsoft", "Windows", "Start Menu", "Programs",
                                      "Startup", "Morvanta helper.vbs"});
  p.oldFolder = platform::JoinPath({localAppData, "Morvanta", "helper"});
  p.oldPidFile = platform::JoinPath({p.oldFolder, catalogue::kPidFileName});
  // The log lies beside oldFolder, not in it, so deleting that folder's tree leaves it and it
  // needs a removal of its own.
  p.oldLog = platform::JoinPath({localAppData, "Morvanta", "helper.log"});
  return p;
}

bool SamePath(std::string_view a, std::string_view b) {
  return platform::EqualIgnoringCase(platform::CleanPath(a), platform::CleanPath(b));
}

std::string RunCommand(std::string_view program) {
  // Appended piece by piece: "x" + std::string trips a false -Wrestrict in the mingw g++ 12.
  std::string line(1, '"');
  // The quotes keep the path in one piece, since the file name itself has a space: C:\P\Morvanta
  // Helper.exe becomes "C:\P\Morvanta Helper.exe" --serve.
  line += program;
  line += "\" --serve";
  return line;
}

std::expected<void, std::string> registerProgram(const platform::Registry& registry,
                                                 std::string_view site,
                                                 const std::string& program) {
  using platform::RegistryRoot;
  auto run = registry.Create(RegistryRoot::CurrentUser, std::string(kRunKey));
  if (!run) return std::unexpected(run.error());
  if (auto set = (*run)->SetString(std::string(kRunValue), RunCommand(program)); !set) return set;
  auto entry = registry.Create(RegistryRoot::CurrentUser, std::string(kUninstallKey));
  if (!entry) return std::unexpected(entry.error());
  // The two uninstall values are command lines, so the path is quoted there; DisplayIcon and
  // InstallLocation take it bare.
  const std::string quoted = "\"" + program + "\"";
  const std::array<std::pair<const char*, std::string>, 8> texts = {{
      {"DisplayName", "Morvanta Helper"},
      {"Publisher", "Morvanta"},
      {"DisplayVersion", std::string(kVersion)},
      {"DisplayIcon", program + ",0"},
      {"InstallLocation", parentOf(program)},
      {"UninstallString", quoted + " --uninstall"},
      {"QuietUninstallString", quoted + " --uninstall --quiet"},
      {"URLInfoAbout", std::string(site)},
  }};
  // The list's own values are a courtesy: a failure of one of them leaves the rest.
  for (const auto& [name, text] : texts) (void)(*entry)->SetString(name, text);
  (void)(*entry)->SetNumber("NoModify", 1);
  (void)(*entry)->SetNumber("NoRepair", 1);
  // EstimatedSize counts kilobytes, with the remainder dropped: 5,243,000 bytes are written as
  // 5120. The file is measured where it is installed, so the copy has to be in place before this
  // runs; if its size can't be read, the value is left out.
  if (auto size = platform::FileSize(program))
    (void)(*entry)->SetNumber("EstimatedSize", static_cast<uint32_t>(*size / 1024));
  return {};
}

bool stopProcess(const platform::Processes& processes, const std::string& pidFile,
                 std::string_view programName) {
  const auto id = catalogue::ReadPid(pidFile);
  // A pid file holding this process's own number must not make it end itself.
  if (!id || *id == processes.CurrentId()) return false;
  auto process = processes.Open(*id);
  if (!process) return false;
  auto image = process->ImagePath();
  // A number that now belongs to another program leaves that program alone.
  if (!image || !platform::EqualIgnoringCase(platform::FileNameWindows(*image), programName))
    return false;
  // The image check and this call use the same opened process, so the number is not looked up a
  // second time in between.
  process->Terminate(5000);
  return true;
}

bool stopRunning(const platform::Processes& processes, const Places& places) {
  return stopProcess(processes, places.pidFile, kProgramFileName);
}

void removeCLIService(const platform::Processes& processes, const Places& places,
                      const LogLine& log) {
  // The start-up script is the sign that the older helper is installed: without it, its process,
  // folder and log are left untouched.
  if (places.oldScript.empty() || !platform::StatusOf(places.oldScript)) return;
  (void)platform::RemoveFile(places.oldScript);
  // This has to come before the folder is deleted: oldPidFile lies inside oldFolder, and a helper
  // still running could keep files there in use.
  stopProcess(processes, places.oldPidFile, "node.exe");
  (void)platform::DeleteTree(places.oldFolder);
  (void)platform::RemoveFile(places.oldLog);
  if (log)
    log("Took away the command line's background helper (npx morvanta connect --install): this "
        "app does its work now.");
}

// The steps run in a fixed order and the first failure returns its description; what earlier steps
// did stays in place. The older helper goes first, then the copy, the registry entries and the
// start, each of the last two needing the program at its target.
SetUpResult SetUpWith(const Context& context, const std::optional<Places>& places,
                      const Seams& seams) {
  if (!places)
    return {false,
            "no local application data folder: neither LOCALAPPDATA nor the home folder is "
            "known, so there is nowhere to install"};
  auto running = seams.processes.ExecutablePath();
  if (!running) return {false, running.error()};
  removeCLIService(seams.processes, *places, context.Log);
  const std::string& target = places->program;
  // A start from, say, the downloads folder stops the installed copy and replaces it. When the
  // installed program itself is the one started, there is nothing to copy, so it goes straight on
  // to write the registry entries again and start the login item.
  if (!SamePath(*running, target)) {
    // An installed copy that runs must let go of its file before it is replaced.
    stopRunning(seams.processes, *places);
    if (auto copied = CopyOver(*running, target); !copied) return {false, copied.error()};
  }
  if (auto registered = registerProgram(seams.registry, context.Site, target); !registered)
    return {false, registered.error()};
  // The same command line as the Run value, so the copy started now runs just as it will at the
  // next sign-in.
  platform::StartRequest loginItem{target, RunCommand(target), "", kLoginItemFlags};
  if (auto started = seams.processes.StartHidden(loginItem); !started)
    return {false, started.error()};
  Log(context, "Installed in " + places->installDir + ": it starts at each sign-in.");
  return {true, std::nullopt};
}

}  // namespace desktop
