// The per-user installation on Linux and other freedesktop systems, the same promises as on
// Windows by the conventions of those desktops: a copy of the program in ~/.local/bin, an XDG
// autostart entry that starts it with --serve at each login, and the start of the installed copy
// in a session of its own; removal stops it and takes all three away with the data folder.
// A program outside the home (the package's /usr/bin/morvanta-helper) is not copied: the
// entry starts it where it is, or there is no entry when the user enabled the package's systemd
// user unit; its removal leaves the program to the package manager.
// desktop::SetUp and RemoveApp (integration_posix.cpp) call XdgSetUpWith and XdgRemoveWith with
// the processes of this computer.
//
// The rules are written against the Processes seam and the places below, so they run in native
// tests against a fake and temporary folders.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
  // $XDG_CONFIG_HOME/systemd/user/default.target.wants/morvanta-helper.service: the link that
  // `systemctl --user enable morvanta-helper` makes
  std::string UnitLink;
  bool operator==(const XdgPlaces&) const = default;
};

// The places for env: the program under the home folder; the entry under XDG_CONFIG_HOME when
// that is an absolute path, else under $HOME/.config (the XDG base directories ignore a relative
// one). None when the home folder is missing or not absolute: a relative path would install
// into, and removal would delete from, whatever the working folder is.
std::optional<XdgPlaces> XdgPlacesOf(const catalogue::Env& env);

// How a start by hand sets the program up for this user's logins.
enum class XdgWay {
  CopyInHome,        // runs from inside the home: copied to ~/.local/bin, the entry starts the copy
  EntryWhereItIs,    // runs from outside (a package's): not copied, the entry starts it there
  SystemdUnitStart,  // as EntryWhereItIs, but the user enabled the systemd unit: no entry
};

// The real path of a path (every link resolved); none when it cannot be had.
using RealPathFunction = std::function<std::optional<std::string>(const std::string&)>;

// The way for the program running from running, for the user whose home is home: CopyInHome
// when the real path of running lies inside the real path of home (a home of "/" holds every
// path), else EntryWhereItIs, or SystemdUnitStart when unitEnabled. A path realPath cannot
// resolve is taken as it is, cleaned.
XdgWay XdgWayOf(const std::string& running, const std::string& home, bool unitEnabled,
                const RealPathFunction& realPath);

// argument as one argument of an Exec value of a desktop entry: quoted between double quotes
// when it is empty or holds a reserved character (space, tab, line break, " ' \ > < ~ | & ; $ *
// ? # ( ) `), with " ` $ \ escaped by a backslash inside the quotes; every "%" doubled (a field
// code otherwise); then the escapes of a string value (a backslash doubled; tab, line feed and
// carriage return as \t \n \r), which the reader undoes first.
std::string ExecArgument(std::string_view argument);

// The autostart entry's text: an Application named "Morvanta Helper" whose Exec starts program
// with --serve, without a terminal, hidden from menus.
std::string AutostartEntry(std::string_view program);

// Installs and starts, the way XdgWayOf gives for the running program (with the real paths of
// this computer, the unit enabled when places' UnitLink is there):
// - CopyInHome: stops a running copy (the pid file's, when it runs a program named
//   morvanta-helper), copies the running program to places' program unless it runs from there,
//   writes the autostart entry starting that copy (both through a temporary name and a rename),
//   and starts the copy with --serve.
// - EntryWhereItIs: stops the pid file's helper as above, copies nothing, writes the entry
//   starting the running program where it is, and starts that with --serve.
// - SystemdUnitStart: the same without an entry; one left by an earlier start is deleted, as it
//   would start a second helper beside the unit's at login.
// places none fails before anything is touched.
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
