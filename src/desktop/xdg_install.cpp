// The installation's rules on freedesktop systems: places, the entry's text, set-up and removal
// in their order.
#include "desktop/xdg_install.h"

#include <algorithm>

#include "catalogue/data_folder.h"
#include "catalogue/pid_file.h"
#include "desktop/copy_over.h"
#include "platform/data_files.h"
#include "platform/file_writes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/small_files.h"
#include "platform/utf8.h"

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
bool isInside(std::string_view path, std::string_view folder) {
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

// Whether text can stand in a string value of a desktop entry: UTF-8, and no control character
// but the tab and line breaks, which have escapes.
bool entryText(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const platform::Utf8Char c = platform::DecodeUtf8At(text, at);
    if (!c.valid) return false;
    if ((c.code < 0x20 && c.code != '\t' && c.code != '\n' && c.code != '\r') || c.code == 0x7f)
      return false;
    at += c.length;
  }
  return true;
}

// text as one word of a POSIX shell: between single quotes, each quote as '\''.
std::string shellWord(std::string_view text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The unit file of the folders' first that has one, in their order; none when no folder has it.
std::optional<std::string> firstUnitFile(const std::vector<std::string>& folders) {
  for (const auto& folder : folders) {
    const std::string file = platform::JoinPosix({folder, kUnitName});
    if (platform::LinkStatusOf(file)) return file;
  }
  return std::nullopt;
}

// The link to the unit in one of folder's *.wants folders, when there is one.
std::optional<std::string> wantsLink(const std::string& folder) {
  const auto entries = platform::ListFolder(folder);
  if (!entries) return std::nullopt;
  for (const auto& entry : *entries) {
    if (!entry.name.ends_with(".wants")) continue;
    const std::string link = platform::JoinPosix({folder, entry.name, kUnitName});
    if (platform::LinkStatusOf(link)) return link;
  }
  return std::nullopt;
}

}  // namespace

// The trees a package manager fills and replaces on upgrade, or that cannot be written at all.
bool IsSystemInstall(std::string_view realPath, std::string_view root) {
  static constexpr std::string_view kSystemTrees[] = {
      "usr", "opt", "bin", "sbin", "snap", "var/lib/snapd/snap", "nix/store", "gnu/store"};
  for (const auto tree : kSystemTrees)
    if (isInside(realPath, platform::JoinPosix({root, tree}))) return true;
  return false;
}

// A system install is kept current by whoever manages the whole system, the package manager for
// /usr/bin, which replaces it on upgrade and removes it with the package: a copy would freeze
// this version beside the one kept current, and the logins would go on starting the stale copy.
// Anything else is the user's own to copy (a download in ~/Downloads or /tmp, a USB stick that
// will not be there at the next login, a build), and the copy in ~/.local/bin is what their
// logins start and what --uninstall takes away; so is a program inside the user's own home, even
// one under /opt or /usr. Real paths decide, so a home reached through a link (/home ->
// /data/home) and a link in the home to /usr/bin/morvanta-helper each count for what they point
// at.
XdgWay XdgWayOf(const std::string& running, const std::string& home, bool unitEnabled,
                const RealPathFunction& realPath, const std::string& root) {
  const std::string program = realOr(realPath, running);
  const std::string realHome = realOr(realPath, home);
  if ((realHome != "/" && isInside(program, realHome)) ||
      !IsSystemInstall(program, realOr(realPath, root)))
    return XdgWay::CopyInHome;
  return unitEnabled ? XdgWay::SystemdUnitStart : XdgWay::EntryWhereItIs;
}

std::optional<XdgPlaces> XdgPlacesOf(const catalogue::Env& env, std::string_view root) {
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
  p.UserUnits = platform::JoinPosix({config, "systemd", "user"});
  for (const auto folder :
       {"etc/systemd/user", "usr/local/lib/systemd/user", "usr/lib/systemd/user"})
    p.SystemUnits.push_back(platform::JoinPosix({root, folder}));
  p.Root = platform::CleanPosix(root);
  return p;
}

// systemd reads a unit by its name from the first folder that has it, so a mask there (a link to
// /dev/null, from `systemctl --user mask` or `--global mask`) hides the package's unit whatever
// links want it; the links themselves may dangle (the unit's file is elsewhere).
UnitState UnitStateOf(const XdgPlaces& places) {
  std::vector<std::string> folders{places.UserUnits};
  folders.insert(folders.end(), places.SystemUnits.begin(), places.SystemUnits.end());
  if (auto file = firstUnitFile(folders);
      file && (platform::RealPath(*file) == "/dev/null" || platform::FileSize(*file) == 0u))
    return {};
  if (auto link = wantsLink(places.UserUnits)) return {UnitStart::ThisUser, *link};
  for (const auto& folder : places.SystemUnits)
    if (auto link = wantsLink(folder)) return {UnitStart::Everyone, *link};
  return {};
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

std::optional<std::string> ExecValueOf(std::string_view program, std::string_view home) {
  // The program's own path may hold no "=" (an argument may).
  if (entryText(program) && program.find('=') == std::string_view::npos)
    return ExecArgument(program) + " --serve";
  // A home in a legacy encoding (ISO 8859-1 "/home/zo\xeb") cannot be written into the entry,
  // but the login's shell has it in $HOME, byte for byte.
  const std::string_view rest = program.substr(std::min(home.size(), program.size()));
  if (home == "/" || !program.starts_with(home) || !rest.starts_with('/') || !entryText(rest))
    return std::nullopt;
  return "/bin/sh -c " + ExecArgument("exec \"$HOME\"" + shellWord(rest) + " --serve");
}

std::optional<std::string> AutostartEntry(std::string_view program, std::string_view home) {
  const auto exec = ExecValueOf(program, home);
  if (!exec) return std::nullopt;
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Morvanta Helper\n";
  text += "Comment=Lets the pages of the Morvanta site use the fonts installed on this computer\n";
  text += "Exec=" + *exec + "\n";
  text += "Terminal=false\n";
  text += "NoDisplay=true\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

namespace {

// Writes the entry that starts program at login: its path, or none when no entry can name the
// program (the program is started and serves all the same; the start's line says why).
std::expected<std::optional<std::string>, std::string> writeEntry(const XdgPlaces& places,
                                                                  const std::string& program) {
  const auto entry = AutostartEntry(program, places.Home);
  if (!entry) return std::nullopt;
  if (auto written = writeWhole(places.Autostart, *entry); !written)
    return std::unexpected(written.error());
  return places.Autostart;
}

// Starts program with --serve and logs how it starts at login: how, else that nothing does.
std::expected<Installed, std::string> start(const Context& context,
                                            const platform::Processes& processes,
                                            const std::string& program,
                                            const std::optional<std::string>& how) {
  platform::StartRequest serve{program, "", "", 0, {"--serve"}};
  if (auto started = processes.StartHidden(serve); !started)
    return std::unexpected(started.error());
  Log(context, how ? startLine(program, *how)
                   : "Installed in " + program +
                         ": it serves now, but nothing starts it when you log in: an autostart "
                         "entry cannot name a path that is not UTF-8 text.");
  return Installed{true, program, how.has_value()};
}

// A system install: started where it is, by the entry or by the enabled unit.
std::expected<Installed, std::string> setUpInPlace(const Context& context, const XdgPlaces& places,
                                                   const platform::Processes& processes,
                                                   const std::string& running,
                                                   const UnitState& unit) {
  // An older helper that serves (a copy from an earlier self-install, the version before an
  // upgrade) would keep the ports from this one.
  (void)stopHelper(processes, places.PidFile);
  std::optional<std::string> how;
  if (unit.By == UnitStart::None) {
    auto written = writeEntry(places, running);
    if (!written) return std::unexpected(written.error());
    how = *written;
  } else {
    // The unit starts it at login; an entry of an earlier start would start a second helper.
    if (platform::LinkStatusOf(places.Autostart) && platform::RemoveFile(places.Autostart))
      Log(context, "Deleted " + places.Autostart + ": the systemd user unit starts it.");
    how = "the systemd user unit " + unit.Link;
  }
  auto started = start(context, processes, running, how);
  if (started && platform::LinkStatusOf(places.Program))
    Log(context, "An earlier copy stays in " + places.Program +
                     ", which nothing starts any more; --uninstall deletes it.");
  return started;
}

// Anything else: copied to ~/.local/bin, and the copy is started.
std::expected<Installed, std::string> setUpCopy(const Context& context, const XdgPlaces& places,
                                                const platform::Processes& processes,
                                                const std::string& running) {
  if (platform::CleanPosix(running) != platform::CleanPosix(places.Program)) {
    // An older copy that serves would keep the ports from the new one.
    (void)stopHelper(processes, places.PidFile);
    if (auto copied = CopyOver(running, places.Program, platform::FileKind::Program); !copied)
      return std::unexpected(copied.error());
  }
  auto written = writeEntry(places, places.Program);
  if (!written) return std::unexpected(written.error());
  return start(context, processes, places.Program, *written);
}

}  // namespace

std::expected<Installed, std::string> XdgSetUpWith(const Context& context,
                                                   const std::optional<XdgPlaces>& places,
                                                   const platform::Processes& processes) {
  if (!places)
    return std::unexpected(
        "no home folder: HOME is not set to an absolute path, so there is nowhere to install");
  auto running = processes.ExecutablePath();
  if (!running) return std::unexpected(running.error());
  const UnitState unit = UnitStateOf(*places);
  const bool unitEnabled = unit.By != UnitStart::None;
  if (XdgWayOf(*running, places->Home, unitEnabled, platform::RealPath, places->Root) ==
      XdgWay::CopyInHome)
    return setUpCopy(context, *places, processes, *running);
  return setUpInPlace(context, *places, processes, *running, unit);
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
  // A system install is the package manager's (or whoever put it there): only the copy above, in
  // the home, is deleted; the way says whether to name the program as kept.
  const UnitState unit = UnitStateOf(*places);
  if (auto running = processes.ExecutablePath();
      running && XdgWayOf(*running, places->Home, unit.By != UnitStart::None, platform::RealPath,
                          places->Root) != XdgWay::CopyInHome)
    removal.KeptProgram = *running;
  removal.Unit = unit.By;
  return removal;
}

platform::StartRequest XdgOpenRequest(const std::string& address) {
  return {"xdg-open", "", "", 0, {address}};
}

}  // namespace desktop
