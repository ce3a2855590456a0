#include "desktop/removal_lines.h"

namespace desktop {

std::vector<std::string> RemovalLines(const Removal& removal, bool quiet) {
  if (quiet) return {};
  std::vector<std::string> lines;
  if (removal.Stopped) lines.push_back("Stopped the running helper.");
  if (removal.LoginEntry)
    lines.push_back("Removed the login start: Morvanta Helper no longer starts when you log in.");
  for (const auto& path : removal.Deleted) lines.push_back("Deleted " + path + ".");
  if (lines.empty())
    lines.push_back(
        "Morvanta Helper is not installed for this user: there was nothing to take "
        "away.");
  return lines;
}

}  // namespace desktop
