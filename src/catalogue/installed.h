// How Installed gathers the candidate font files. The Windows rules (the walk's files, then the
// files the font registry names) are a pure function over the registry seam and an existence
// test, so native tests run them against a FakeRegistry; installed_win.cpp calls it with the real
// registry and installed_posix.cpp asks fontconfig instead.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/scan.h"
#include "platform/registry.h"

namespace catalogue {

// The walk's bounds for the font folders.
inline constexpr int kWalkDepth = 8;
inline constexpr size_t kWalkLimit = 50000;

// The key that lists the installed fonts, read under HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER.
inline constexpr const char* kFontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// Whether a registry path is a full path: a drive letter, ":" and a separator, or "\\" (a
// network path):  ^(?:[a-zA-Z]:[\\/]|\\\\)
bool AbsolutePathPattern(std::string_view path);

// The Windows form of Installed: walked is the walk of FontFolders(env); registry files follow
// it, each path kept once by its lower-cased form, a registry path only when exists says so. how is
// ReadFrom::Registry once the value names of one key could be read, else ReadFrom::Folders.
InstalledFiles WindowsInstalled(const Env& env, std::vector<std::string> walked,
                                const platform::Registry& registry,
                                const std::function<bool(const std::string&)>& exists);

// The Linux form of Installed, with the time fontconfig is given before the font folders are
// walked instead; Installed passes platform::kFontconfigDeadline. Defined in the native build
// only (installed_posix.cpp), beside fontconfig.
InstalledFiles PosixInstalled(const Env& env, std::chrono::milliseconds fontconfigDeadline);

}  // namespace catalogue
