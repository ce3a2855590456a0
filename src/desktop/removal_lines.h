// What --uninstall says on standard error: only what it did. The entry (app/modes.cpp) writes
// these lines after desktop::RemoveApp.
#pragma once

#include <string>
#include <vector>

#include "desktop/context.h"

namespace desktop {

// The lines for removal, in order: the stop, the login sentence (only when there was a login
// start to take away), each file or folder deleted; one line saying that nothing was there when
// removal found nothing; then what it left: the program of a package, with the command that
// removes it, and the enabled systemd user unit, with the command that disables it. None at all
// when quiet.
std::vector<std::string> RemovalLines(const Removal& removal, bool quiet);

}  // namespace desktop
