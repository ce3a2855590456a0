// The installation's rules: places, the copy, the registry values, stopping a running copy and
// taking the older helper away, and set-up in its order.
#include "desktop/windows_install.h"

#include "catalogue/data_folder.h"

#include <array>
#include <charconv>
#include <vector>

#include "catalogue/data_folder.h"
#include "platform/data_files.h"
#include "platform/file_writes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/read_only_file.h"
#include "platform/small_files.h"
#include "platform/text.h"

namespace windows {
namespace {

// The folder part of path.
std::string parentOf(const std::string& path) {
  return platform::JoinPath({path, ".."});
}

// The last element of path, either separator style (the system's image paths use "\").
std::string_view fileNameOf(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void log(app::Logger* logger, std::string_view message) {
  if (logger) logger->Log(message);
}

}  // namespace

std::optional<Places> placesOf(const catalogue::Env& env, const std::string& localAppData) {
  if (!catalogue::IsAbsolutePath(env, localAppData)) return std::nullopt;
  Places p;
  p.localAppData = platform::CleanPath(localAppData);
  p.dataDir = platform::JoinPath({localAppData, "Morvanta Helper"});
  p.pidFile = platform::JoinPath({p.dataDir, "helper.pid"});
  p.installDir = platform::JoinPath({localAppData, "Programs", "Morvanta Helper"});
  p.program = platform::JoinPath({p.installDir, programFileName});
  std::string roaming = env.get({"APPDATA"});
  if (roaming.empty()) roaming = platform::JoinPath({env.Home, "AppData", "Roaming"});
  // A roaming folder that is not absolute names no script of this user: nothing is looked at.
  if (catalogue::IsAbsolutePath(env, roaming))
    p.oldScript = platform::JoinPath({roaming, "Microsoft", "Windows", "Start Menu", "Programs",
                                      "Startup", "Morvanta helper.vbs"});
  p.oldFolder = platform::JoinPath({localAppData, "Morvanta", "helper"});
  p.oldPidFile = platform::JoinPath({p.oldFolder, "helper.pid"});
  p.oldLog = platform::JoinPath({localAppData, "Morvanta", "helper.log"});
  return p;
}

bool samePath(std::string_view a, std::string_view b) {
  return platform::EqualIgnoringCase(platform::CleanPath(a), platform::CleanPath(b));
}

std::expected<void, std::string> copyFile(const std::string& source, const std::string& target) {
  if (auto made = platform::MakeFolders(parentOf(target)); !made) return made;
  auto in = platform::ReadOnlyFile::Open(source);
  if (!in) return std::unexpected(in.error().message);
  const std::string partial = target + ".new";
  auto out = platform::NewFile::Create(partial);
  if (!out) return std::unexpected(out.error());
  auto fail = [&](std::string error) -> std::expected<void, std::string> {
    (void)out->close();
    (void)platform::RemoveFile(partial);
    return std::unexpected(std::move(error));
  };
  std::vector<uint8_t> buffer(1 << 16);
  for (int64_t offset = 0; offset < (*in)->size();) {
    size_t n = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(buffer.size()), (*in)->size() - offset));
    std::span<uint8_t> chunk(buffer.data(), n);
    if (auto read = (*in)->readAt(offset, chunk); !read) return fail(read.error());
    if (auto written = out->write(chunk); !written) return fail(written.error());
    offset += static_cast<int64_t>(n);
  }
  if (auto closed = out->close(); !closed) {
    (void)platform::RemoveFile(partial);
    return closed;
  }
  auto renamed = platform::RenameOver(partial, target);
  if (!renamed) (void)platform::RemoveFile(partial);
  return renamed;
}

std::string runCommand(std::string_view program) {
  // Appended piece by piece: "x" + std::string trips a false -Wrestrict in the mingw g++ 12.
  std::string line(1, '"');
  line += program;
  line += "\" --serve";
  return line;
}

std::expected<void, std::string> registerProgram(const platform::Registry& registry,
                                                 std::string_view site,
                                                 const std::string& program) {
  using platform::RegistryRoot;
  auto run = registry.Create(RegistryRoot::CurrentUser, std::string(runKey));
  if (!run) return std::unexpected(run.error());
  if (auto set = (*run)->SetString(std::string(runValue), runCommand(program)); !set) return set;
  auto entry = registry.Create(RegistryRoot::CurrentUser, std::string(uninstallKey));
  if (!entry) return std::unexpected(entry.error());
  const std::string quoted = "\"" + program + "\"";
  const std::array<std::pair<const char*, std::string>, 8> texts = {{
      {"DisplayName", "Morvanta Helper"},
      {"Publisher", "Morvanta"},
      {"DisplayVersion", std::string(app::version)},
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
  if (auto size = platform::FileSize(program))
    (void)(*entry)->SetNumber("EstimatedSize", static_cast<uint32_t>(*size / 1024));
  return {};
}

void stopProcess(const platform::Processes& processes, const std::string& pidFile,
                 std::string_view programName) {
  auto text = platform::ReadSmallFile(pidFile, 4096);
  if (!text) return;
  std::string_view number = *text;
  const std::string_view space = " \t\r\n\v\f";
  number.remove_prefix(std::min(number.size(), number.find_first_not_of(space)));
  if (size_t last = number.find_last_not_of(space); last != std::string_view::npos)
    number = number.substr(0, last + 1);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  int64_t id = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
  if (number.empty() || error != std::errc() || end != number.data() + number.size()) return;
  // Negative numbers and numbers beyond 32 bits name no process.
  if (id <= 0 || id > 0xFFFFFFFFll) return;
  if (static_cast<uint32_t>(id) == processes.CurrentId()) return;
  auto process = processes.Open(static_cast<uint32_t>(id));
  if (!process) return;
  auto image = process->ImagePath();
  // A number that now belongs to another program leaves that program alone.
  if (!image || !platform::EqualIgnoringCase(fileNameOf(*image), programName)) return;
  process->Terminate(5000);
}

void stopRunning(const platform::Processes& processes, const Places& places) {
  stopProcess(processes, places.pidFile, programFileName);
}

void removeCLIService(const platform::Processes& processes, const Places& places,
                      app::Logger* logger) {
  if (places.oldScript.empty() || !platform::StatusOf(places.oldScript)) return;
  (void)platform::RemoveFile(places.oldScript);
  stopProcess(processes, places.oldPidFile, "node.exe");
  (void)platform::DeleteTree(places.oldFolder);
  (void)platform::RemoveFile(places.oldLog);
  log(logger,
      "Took away the command line's background helper (npx morvanta connect --install): this "
      "app does its work now.");
}

SetUpResult setUpWith(const app::app& app, const std::optional<Places>& places,
                      const Seams& seams) {
  if (!places)
    return {false,
            "no local application data folder: neither LOCALAPPDATA nor the home folder is "
            "known, so there is nowhere to install"};
  auto running = seams.processes.ExecutablePath();
  if (!running) return {false, running.error()};
  removeCLIService(seams.processes, *places, app.log.get());
  const std::string& target = places->program;
  if (!samePath(*running, target)) {
    // An installed copy that runs must let go of its file before it is replaced.
    stopRunning(seams.processes, *places);
    if (auto copied = copyFile(*running, target); !copied) return {false, copied.error()};
  }
  if (auto registered = registerProgram(seams.registry, app.site, target); !registered)
    return {false, registered.error()};
  platform::StartRequest loginItem{target, runCommand(target), "", loginItemFlags};
  if (auto started = seams.processes.StartHidden(loginItem); !started)
    return {false, started.error()};
  log(app.log.get(), "Installed in " + places->installDir + ": it starts at each sign-in.");
  return {true, std::nullopt};
}

}  // namespace windows
