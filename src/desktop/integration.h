// What a start does with the desktop beyond serving, on either system: installing the program
// for this user and starting the installed copy (SetUp), telling the user that the same version
// already runs (WhileRunning), taking the program away (RemoveApp) and opening a page in the
// user's browser (OpenURL). app/service_wiring.cpp hands these to the modes (app/modes.cpp) as
// their seams, which is how the entry calls them; app/modes.h takes Installed and Removal from
// here.
//
// integration_win.cpp does it the Windows way (a Run value, the list of installed programs, task
// dialogs: windows_install.h, windows_removal.h, task_dialog.h), integration_posix.cpp the
// freedesktop way (~/.local/bin and an XDG autostart entry: xdg_install.h). The rules live in the
// plain files beside them and are tested natively for both systems.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "desktop/context.h"

namespace desktop {

struct Installed {
  bool Started = false;  // the installed copy was started
  std::string Program;   // the installed program's path
  bool StartsAtLogin = true;  // something starts it at login (false: no entry could name it)
};

// Installs the program for this user and starts the installed copy with --serve; the error that
// stopped the set-up otherwise (nothing is written when there is no absolute home).
std::expected<Installed, std::string> SetUp(const Context& context);

// The same version already answers on port. Tells the user (Windows: the running dialog, which
// also offers removal), and opens fontsPage when open.
void WhileRunning(const Context& context, const std::string& fontsPage, uint16_t port, bool open);

// Takes the program away: stops the running helper and removes what the program put on this
// computer. Best effort: every step is tried; gives what it found and took away.
Removal RemoveApp(const Context& context);

// Opens address in the user's browser; best effort.
void OpenURL(const std::string& address);

}  // namespace desktop
