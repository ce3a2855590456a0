// The scan: which fonts does this machine have? Installed gathers the candidate files (font
// folders, the Windows font registry, fontconfig on Linux); Scan reads each with ReadFont, gives
// each face its origin and source, hides what is not shown and groups the rest into families.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/records.h"

namespace catalogue {

struct InstalledFiles {
  ReadFrom how = ReadFrom::Folders;
  std::vector<std::string> files;  // candidate paths, each existing, each once
  std::set<std::string> listed;    // PostScript names for the unlisted rule; empty on Windows
};

InstalledFiles Installed(const Env& env);

// Reads every file Installed gave; lists are the site's, when it could be asked.
Result Scan(const InstalledFiles& installed, const std::optional<OSLists>& lists, const Env& env);

}  // namespace catalogue
