// What the desktop integration needs to know of a start (Context), what a removal did (Removal)
// and who has the systemd unit start the helper (UnitStart). The entry makes a Context from its
// app record (ContextOf in app/modes.cpp, for app/service_wiring.cpp) and reads the Removal;
// everything in this folder reads only this, so the room depends on the folders below app/ and
// never on app/ itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/records.h"

namespace desktop {

// Writes one line to wherever this start logs (the log file, or standard error).
using LogLine = std::function<void(std::string_view)>;

// This program's version, as the installation records it.
inline constexpr std::string_view kVersion = MH_VERSION;

struct Context {
  std::string Site;    // the site's origin, without a trailing "/": the Fonts page's base
  catalogue::Env Env;  // where the user's folders are
  bool Quiet = false;  // --quiet: removal says nothing
  LogLine Log;         // may be empty: nothing is logged
};

// Logs line through context's log, when it has one.
inline void Log(const Context& context, std::string_view line) {
  if (context.Log) context.Log(line);
}

// Who has the systemd user unit start the helper at login.
enum class UnitStart {
  None,      // nobody, or the unit is masked
  ThisUser,  // `systemctl --user enable`: a link in the user's own unit folder
  Everyone,  // `systemctl --global enable`, or the package: a link in a system unit folder
};

// What a removal found and took away.
struct Removal {
  bool Stopped = false;     // a running helper was asked to stop
  bool LoginEntry = false;  // the login start (Run value, autostart entry) was there and went
  std::vector<std::string> Deleted;  // the files and folders deleted, in order
  // The running program, when it lies outside the home (a package's): left for whoever
  // installed it to remove; empty otherwise
  std::string KeptProgram;
  UnitStart Unit = UnitStart::None;  // the package's systemd user unit still starts it at login
};

}  // namespace desktop
