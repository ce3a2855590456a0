// The per-user installation on Linux and other freedesktop systems, the same promises as on
// Windows by the conventions of those desktops: a copy of the program in ~/.local/bin, an XDG
// autostart entry that starts it with --serve at each login, and the start of the installed copy
// in a session of its own; removal stops it and takes all three away with the data folder.
// A system install (the package's /usr/bin/morvanta-helper, a program under /opt or in a
// read-only store) is not copied: the entry starts it where it is, or there is no entry when the
// package's systemd user unit is enabled, for this user or for everyone; its removal leaves the
// program to the package manager. Everything else (a download, a USB stick, a build) is copied.
// desktop::SetUp and RemoveApp (integration_posix.cpp) call XdgSetUpWith and XdgRemoveWith with
// the processes of this computer.
//
// The rules are written against the Processes seam and the places below (the system's folders
// under a root that tests give), so they run in native tests against a fake and temporary
// folders.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/context.h"
#include "desktop/integration.h"
#include "platform/process.h"

namespace desktop {

inline constexpr std::string_view kXdgProgramName = "morvanta-helper";
inline constexpr std::string_view kAutostartName = "morvanta-helper.desktop";
inline constexpr std::string_view kUnitName = "morvanta-helper.service";

// The files of the installation.
struct XdgPlaces {
  std::string Program;                 // $HOME/.local/bin/morvanta-helper
  std::string Autostart;               // $XDG_CONFIG_HOME/autostart/morvanta-helper.desktop
  std::optional<std::string> DataDir;  // catalogue::dataDir: the log and the pid file
  std::optional<std::string> PidFile;  // in DataDir
  std::string Home;                    // $HOME, cleaned
  // $XDG_CONFIG_HOME/systemd/user: the user's own unit folder, where `systemctl --user enable`
  // links the unit into default.target.wants/
  std::string UserUnits;
  // The system's user unit folders, first to last in systemd's order: root/etc/systemd/user
  // (`systemctl --global enable`), root/usr/local/lib/systemd/user, root/usr/lib/systemd/user
  // (the package's own)
  std::vector<std::string> SystemUnits;
  std::string Root;  // where the system's folders are: "/", cleaned (another folder in tests)
  bool operator==(const XdgPlaces&) const = default;
};

// The places for env: the program under the home folder; the entry under XDG_CONFIG_HOME when
// that is an absolute path, else under $HOME/.config (the XDG base directories ignore a relative
// one); the system's unit folders under root ("/" but in tests). None when the home folder is
// missing or not absolute: a relative path would install into, and removal would delete from,
// whatever the working folder is.
std::optional<XdgPlaces> XdgPlacesOf(const catalogue::Env& env, std::string_view root = "/");

// Whether the systemd user unit starts the helper at login, and the link that says so: a link
// named morvanta-helper.service in a *.wants folder of the user's unit folder (ThisUser) or of a
// system one (Everyone). None, whatever the links, when the unit is masked: the first unit file
// of that name in systemd's order (the user's folder, then the system's) links to /dev/null.
struct UnitState {
  UnitStart By = UnitStart::None;
  std::string Link;  // the enabling link found, when By is not None
  bool operator==(const UnitState&) const = default;
};
UnitState UnitStateOf(const XdgPlaces& places);

// How a start by hand sets the program up for this user's logins.
enum class XdgWay {
  CopyInHome,        // anything but a system install: copied to ~/.local/bin, the entry starts it
  EntryWhereItIs,    // a system install (a package's): not copied, the entry starts it there
  SystemdUnitStart,  // as EntryWhereItIs, but the systemd user unit is enabled: no entry
};

// Whether the clean absolute path realPath (links resolved) is in a tree the system's package
// managers own, under root (clean, absolute): /usr, /opt, /bin, /sbin, and the read-only stores
// /snap, /var/lib/snapd/snap, /nix/store, /gnu/store. /tmp, /media, /run/media, /mnt, /srv and
// homes are not.
bool IsSystemInstall(std::string_view realPath, std::string_view root = "/");

// The real path of a path (every link resolved); none when it cannot be had.
using RealPathFunction = std::function<std::optional<std::string>(const std::string&)>;

// The way for the program running from running, for the user whose home is home: CopyInHome
// when the real path of running lies inside the real path of home (a home of "/" holds nothing
// of its own) or is not a system install; else EntryWhereItIs, or SystemdUnitStart when
// unitEnabled. The system's trees are under root. A path realPath cannot resolve is taken as it
// is, cleaned.
XdgWay XdgWayOf(const std::string& running, const std::string& home, bool unitEnabled,
                const RealPathFunction& realPath, const std::string& root = "/");

// argument as one argument of an Exec value of a desktop entry: quoted between double quotes
// when it is empty or holds a reserved character (space, tab, line break, " ' \ > < ~ | & ; $ *
// ? # ( ) `), with " ` $ \ escaped by a backslash inside the quotes; every "%" doubled (a field
// code otherwise); then the escapes of a string value (a backslash doubled; tab, line feed and
// carriage return as \t \n \r), which the reader undoes first.
std::string ExecArgument(std::string_view argument);

// The Exec value that starts program with --serve, for the user whose home (cleaned) is home.
// An entry is UTF-8 text without control characters, and its escapes name no other byte; the
// program's own path may not hold "=" either. A program whose path is such text is named as it
// is (ExecArgument); one under a home that is not, with the rest of its path text, is started
// by /bin/sh from "$HOME" at login; any other has no Exec value (none), so no entry can start
// it.
std::optional<std::string> ExecValueOf(std::string_view program, std::string_view home);

// The autostart entry's text: an Application named "Morvanta Helper" whose Exec starts program
// with --serve (ExecValueOf), without a terminal, hidden from menus; none without an Exec value.
std::optional<std::string> AutostartEntry(std::string_view program, std::string_view home);

// Installs and starts, the way XdgWayOf gives for the running program (with the real paths of
// this computer, the unit enabled when UnitStateOf(places) says so):
// - CopyInHome: stops a running copy (the pid file's, when it runs a program named
//   morvanta-helper), copies the running program to places' program unless it runs from there,
//   writes the autostart entry starting that copy (both through a temporary name and a rename),
//   and starts the copy with --serve.
// - EntryWhereItIs: stops the pid file's helper as above, copies nothing, writes the entry
//   starting the running program where it is, and starts that with --serve.
// - SystemdUnitStart: the same without an entry; one left by an earlier start is deleted, as it
//   would start a second helper beside the unit's at login.
// Without an Exec value for the program (AutostartEntry none) no entry is written, the log says
// why, and the program is started all the same. places none fails before anything is touched.
std::expected<Installed, std::string> XdgSetUpWith(const Context& context,
                                                   const std::optional<XdgPlaces>& places,
                                                   const platform::Processes& processes);

// Stops the running helper and deletes the autostart entry, the copy in ~/.local/bin and the data
// folder; each step is tried, and a failure of one is passed over. A running program outside the
// home (not CopyInHome) is never deleted: the removal names it as kept. places none: nothing is
// stopped or deleted. Gives what it found, took away and left.
Removal XdgRemoveWith(const Context& context, const std::optional<XdgPlaces>& places,
                      const platform::Processes& processes);

// The start of xdg-open (looked up in PATH) for address, as one argument.
platform::StartRequest XdgOpenRequest(const std::string& address);

}  // namespace desktop
