// Small whole files of the program's own: written whole and private, read whole, deleted. The pid
// file (catalogue/pid_file.cpp), the saved catalogue, the log's move aside and the desktop
// installation's copies use them. Paths are UTF-8.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Creates or empties the file at path and writes text into it; new files get permission bits
// 0600 where the system has them.
std::expected<void, std::string> WritePrivateFile(const std::string& path, std::string_view text);

// The whole file (at most limit bytes are wanted; a longer file gives none), or none.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit = 4096);

// Deletes the file at path; false when it could not be deleted (or was not there).
bool RemoveFile(const std::string& path);

}  // namespace platform
