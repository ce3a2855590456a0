// The installation's rules on freedesktop systems: places, the entry's text, set-up and removal
// in their order.
#include "desktop/xdg_install.h"

#include "catalogue/data_folder.h"
#include "catalogue/pid_file.h"
#include "desktop/copy_over.h"
#include "platform/data_files.h"
#include "platform/file_writes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/small_files.h"

namespace desktop {
namespace {

bool reserved(char c) {
  return std::string_view(" \t\n\r\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// Writes text to path through path + ".new" and a rename, making the folder first.
std::expected<void, std::string> writeWhole(const std::string& path, std::string_view text) {
  if (auto made = platform::MakeFolders(platform::JoinPosix({path, ".."})); !made) return made;
  const std::string partial = path + ".new";
  if (auto written = platform::WritePrivateFile(partial, text); !written) {
    (void)platform::RemoveFile(partial);
    return written;
  }
  auto renamed = platform::RenameOver(partial, path);
  if (!renamed) (void)platform::RemoveFile(partial);
  return renamed;
}

// Asks the helper the pid file names to stop, when it runs a program of this name and is not
// this process; waits up to 5 s for it to end. Whether it was asked.
bool stopHelper(const platform::Processes& processes, const std::optional<std::string>& pidFile) {
  if (!pidFile) return false;
  const auto id = catalogue::ReadPid(*pidFile);
  if (!id || *id == processes.CurrentId()) return false;
  auto process = processes.Open(*id);
  if (!process) return false;
  // A number that now belongs to another program leaves that program alone.
  const auto image = process->ImagePath();
  if (!image || platform::FileNamePosix(*image) != kXdgProgramName) return false;
  process->Terminate(5000);
  return true;
}

}  // namespace

std::optional<XdgPlaces> XdgPlacesOf(const catalogue::Env& env) {
  catalogue::Env posix = env;
  posix.OS = catalogue::OS::Linux;
  if (!catalogue::IsAbsolutePath(posix, env.Home)) return std::nullopt;
  XdgPlaces p;
  p.Program = platform::JoinPosix({env.Home, ".local", "bin", kXdgProgramName});
  std::string config = env.get({"XDG_CONFIG_HOME"});
  if (!catalogue::IsAbsolutePath(posix, config))
    config = platform::JoinPosix({env.Home, ".config"});
  p.Autostart = platform::JoinPosix({config, "autostart", kAutostartName});
  p.DataDir = catalogue::dataDir(posix);
  p.PidFile = catalogue::PidPath(posix);
  return p;
}

std::string ExecArgument(std::string_view argument) {
  bool quote = argument.empty();
  for (char c : argument) quote = quote || reserved(c);
  std::string quoted;
  if (quote) quoted += '"';
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  if (quote) quoted += '"';
  // The escapes of a string value come last: a reader undoes them before the quoting.
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string AutostartEntry(std::string_view program) {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Morvanta Helper\n";
  text += "Comment=Lets the pages of the Morvanta site use the fonts installed on this computer\n";
  text += "Exec=" + ExecArgument(program) + " --serve\n";
  text += "Terminal=false\n";
  text += "NoDisplay=true\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

std::expected<Installed, std::string> XdgSetUpWith(const Context& context,
                                                   const std::optional<XdgPlaces>& places,
                                                   const platform::Processes& processes) {
  if (!places)
    return std::unexpected(
        "no home folder: HOME is not set to an absolute path, so there is nowhere to install");
  auto running = processes.ExecutablePath();
  if (!running) return std::unexpected(running.error());
  if (platform::CleanPosix(*running) != platform::CleanPosix(places->Program)) {
    // An older copy that serves would keep the ports from the new one.
    (void)stopHelper(processes, places->PidFile);
    if (auto copied = CopyOver(*running, places->Program, platform::FileKind::Program); !copied)
      return std::unexpected(copied.error());
  }
  if (auto written = writeWhole(places->Autostart, AutostartEntry(places->Program)); !written)
    return std::unexpected(written.error());
  platform::StartRequest loginItem{places->Program, "", "", 0, {"--serve"}};
  if (auto started = processes.StartHidden(loginItem); !started)
    return std::unexpected(started.error());
  Log(context, "Installed in " + places->Program + ": it starts when you log in (" +
                   places->Autostart + ").");
  return Installed{true, places->Program};
}

Removal XdgRemoveWith(const Context&, const std::optional<XdgPlaces>& places,
                      const platform::Processes& processes) {
  Removal removal;
  if (!places) return removal;
  removal.Stopped = stopHelper(processes, places->PidFile);
  if (platform::LinkStatusOf(places->Autostart) && platform::RemoveFile(places->Autostart))
    removal.LoginEntry = true;
  if (platform::LinkStatusOf(places->Program) && platform::RemoveFile(places->Program))
    removal.Deleted.push_back(places->Program);
  if (places->DataDir && platform::LinkStatusOf(*places->DataDir) &&
      platform::DeleteTree(*places->DataDir))
    removal.Deleted.push_back(*places->DataDir);
  return removal;
}

platform::StartRequest XdgOpenRequest(const std::string& address) {
  return {"xdg-open", "", "", 0, {address}};
}

}  // namespace desktop
