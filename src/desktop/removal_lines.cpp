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
  if (!removal.KeptProgram.empty())
    lines.push_back("The program itself, " + removal.KeptProgram +
                    ", lies outside your home and stays: it is removed by whoever installed it "
                    "(the package: \"sudo apt remove morvanta-helper\").");
  if (removal.UnitEnabled)
    lines.push_back(
        "The systemd user unit still starts it when you log in: \"systemctl --user disable "
        "--now morvanta-helper\" turns that off.");
  return lines;
}

}  // namespace desktop
