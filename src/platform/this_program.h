// Who runs this program and which build of it runs: what a file the program saved for itself
// (the saved catalogue of the data folder) records, so that a file left by another user or by
// another build is never taken for its own; catalogue/saved_catalogue.cpp asks. One
// implementation per system
// (this_program_posix.cpp, this_program_win.cpp).
#pragma once

#include <string>

namespace platform {

// The user this process runs as: "uid:" and the user id natively, the user's SID
// ("S-1-5-21-...") on Windows. Empty when the system cannot say.
std::string CurrentUserIdentity();

// The running executable's stamp as text (its size, modification time and file identity): it
// changes whenever the program is rebuilt or replaced. Empty when the executable cannot be found.
std::string ExecutableStamp();

}  // namespace platform
