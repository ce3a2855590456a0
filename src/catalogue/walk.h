// The bounded walk through the font folders: every regular file below a list of roots, depth
// first, each folder read once however many links lead to it. Called by Installed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace catalogue {

// Whether to enter a subfolder: its path (as reached) and the depth of the folder being read.
using WalkFilter = std::function<bool(const std::string& folder, int depth)>;

// The paths of the regular files below roots. Order: the last root and its whole tree first;
// within a folder, its files in byte order of their names, then its subfolders in reverse name
// order. Links are followed; a folder reached again (same real path) is not read again. Folders
// down to maxDepth levels below a root are read. limit is checked before each folder is read, so
// the result can exceed it by the files of one folder. Anything unreadable is passed over.
std::vector<std::string> Walk(const std::vector<std::string>& roots, int maxDepth, size_t limit,
                              const WalkFilter& filter = nullptr);

}  // namespace catalogue
