// Questions about files and folders that the font catalogue asks while it looks for fonts: what
// kind of thing a path names (with and without following links), a folder's real path, a folder's
// entries in a stable order, and whether a path exists at all.
//
// Paths are UTF-8 on every platform; the Windows build turns them into UTF-16 only at the call.
// Every answer is a value: a failure is "none", never an exception.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class FileType {
  Regular,    // a plain file
  Directory,  // a folder
  Link,       // a symbolic link (or, on Windows, a junction); only from LinkStatusOf / ListFolder
  Other,      // a pipe, device, socket or anything else that is neither file nor folder
};

// The type of what path names, following links; none when it cannot be queried (missing, a
// dangling link, no permission).
std::optional<FileType> StatusOf(const std::string& path);

// The type of path itself, a link reported as Link; none when it cannot be queried.
std::optional<FileType> LinkStatusOf(const std::string& path);

// Whether a status query of path, following links, succeeds.
bool Exists(const std::string& path);

// The absolute path of path with every link resolved; none when that fails.
std::optional<std::string> RealPath(const std::string& path);

struct FolderEntry {
  std::string name;  // the entry's name (UTF-8), never "." or ".."
  FileType type;     // the entry's own type: a link is Link, not what it points to
};

// The entries of the folder path, sorted by the byte order of their UTF-8 names; none when the
// folder cannot be read.
std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path);

}  // namespace platform
