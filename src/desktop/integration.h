// What a start does with the system beyond serving: installing the program and starting the
// installed login item (setUp), the dialog shown when the same version already runs
// (whileRunning), removal (removeApp) and opening a page in the user's browser (openURL).
//
// The entry (main.cpp) and the serving loop call these. On Windows they belong to the Windows
// integration (src/windows/); integration_win.cpp forwards to it. On Linux there is no
// installation: a start by hand serves from its own process, a second start says that the helper
// runs already, and removal stops the running helper and deletes the data folder
// (integration_posix.cpp).
#pragma once

#include <expected>
#include <string>

#include "app/app.h"
#include "service/hello.h"

namespace app {

// Installs the program for this user and starts the installed copy with --serve. Gives whether
// that copy was started, or the error that stopped the set-up.
std::expected<bool, std::string> setUp(app& a);

// The same version already answers (running). Tells the user, and opens fontsPage when open.
// a.log is a logger on standard error.
void whileRunning(app& a, const std::string& fontsPage, const service::Hello& running, bool open);

// Takes the program away: stops the running helper and removes what the program put on this
// machine. Reads a.quiet; a.log is a logger on standard error. Best effort: gives no result.
void removeApp(app& a);

// Opens address in the user's browser; best effort.
void openURL(const std::string& address);

}  // namespace app
