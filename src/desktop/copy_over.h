// Copying the program into its install folder on either system, as installation does it: the
// copy is written beside the target and renamed over it, so the target is always either the old
// file or the whole new one, never half written. The set-up of each system calls it
// (windows_install.cpp, xdg_install.cpp).
#pragma once

#include <expected>
#include <string>

#include "platform/file_writes.h"

namespace desktop {

// Copies source to target through target + ".new", renamed over target at the end; makes
// target's folder first. kind Program makes the copy one that may be run (POSIX permission
// bits). A failed copy deletes the ".new" file.
std::expected<void, std::string> CopyOver(const std::string& source, const std::string& target,
                                          platform::FileKind kind = platform::FileKind::Data);

}  // namespace desktop
