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

// Whether the clean absolute path lies inside the clean absolute folder (or is it).
bool isInside(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

std::string realOr(const RealPathFunction& realPath, const std::string& path) {
  if (auto real = realPath(path)) return platform::CleanPosix(*real);
  return platform::CleanPosix(path);
}

std::string startLine(const std::string& program, const std::string& how) {
  return "Installed in " + program + ": it starts when you log in (" + how + ").";
}

}  // namespace

// A program in the user's own home is one they put there themselves (a download, a build of
// their own): it is theirs to copy, and the copy in ~/.local/bin is what their logins start and
// what --uninstall takes away. A program outside the home was put there by whoever manages the
// whole system, the package manager for /usr/bin, which replaces it on upgrade and removes it
// with the package: a copy would freeze this version beside the one kept current, and the logins
// would go on starting the stale copy. Real paths decide, so a home reached through a link
// (/home -> /data/home) and a link in the home to /usr/bin/morvanta-helper each count for what
// they point at.
XdgWay XdgWayOf(const std::string& running, const std::string& home, bool unitEnabled,
                const RealPathFunction& realPath) {
  if (isInside(realOr(realPath, running), realOr(realPath, home))) return XdgWay::CopyInHome;
  return unitEnabled ? XdgWay::SystemdUnitStart : XdgWay::EntryWhereItIs;
}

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
  p.Home = platform::CleanPosix(env.Home);
  p.UnitLink = platform::JoinPosix({config, "systemd", "user", "default.target.wants", kUnitName});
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
  const bool unitEnabled = platform::LinkStatusOf(places->UnitLink).has_value();
  const XdgWay way = XdgWayOf(*running, places->Home, unitEnabled, platform::RealPath);
  if (way != XdgWay::CopyInHome) {
    // An older helper that serves (a copy from an earlier self-install, the version before an
    // upgrade) would keep the ports from this one.
    (void)stopHelper(processes, places->PidFile);
    std::string how;
    if (way == XdgWay::EntryWhereItIs) {
      if (auto written = writeWhole(places->Autostart, AutostartEntry(*running)); !written)
        return std::unexpected(written.error());
      how = places->Autostart;
    } else {
      // The unit starts it at login; an entry of an earlier start would start a second helper.
      if (platform::LinkStatusOf(places->Autostart) && platform::RemoveFile(places->Autostart))
        Log(context, "Deleted " + places->Autostart + ": the systemd user unit starts it.");
      how = "the systemd user unit " + places->UnitLink;
    }
    platform::StartRequest serve{*running, "", "", 0, {"--serve"}};
    if (auto started = processes.StartHidden(serve); !started)
      return std::unexpected(started.error());
    Log(context, startLine(*running, how));
    if (platform::LinkStatusOf(places->Program))
      Log(context, "An earlier copy stays in " + places->Program +
                       ", which nothing starts any more; --uninstall deletes it.");
    return Installed{true, *running};
  }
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
  Log(context, startLine(places->Program, places->Autostart));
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
  // A running program outside the home is the package manager's (or whoever put it there): only
  // the copy above, in the home, is deleted; the way says whether to name the program as kept.
  const bool unitEnabled = platform::LinkStatusOf(places->UnitLink).has_value();
  if (auto running = processes.ExecutablePath();
      running &&
      XdgWayOf(*running, places->Home, unitEnabled, platform::RealPath) != XdgWay::CopyInHome)
    removal.KeptProgram = *running;
  removal.UnitEnabled = unitEnabled;
  return removal;
}

platform::StartRequest XdgOpenRequest(const std::string& address) {
  return {"xdg-open", "", "", 0, {address}};
}

}  // namespace desktop
