/*
 * Turns the record of a removal into sentences for the user. What was taken away comes first, then
 * what stays and the command that would remove or disable it. The function only reads the record,
 * so the removal must already be done and its fields filled in.
 */
#include "desktop/removal_lines.h"

namespace desktop {

std::vector<std::string> RemovalLines(const Removal& removal, bool quiet) {
  if (quiet) return {};
  std::vector<std::string> lines;
  if (removal.Stopped) lines.push_back("Stopped the running helper.");
  if (removal.LoginEntry)
    lines.push_back("Removed the login start: Morvanta Helper no longer starts when you log in.");
  for (const auto& path : removal.Deleted) lines.push_back("Deleted " + path + ".");
  // This test must stay ahead of the lines below, which tell what is left. Placed after them, a
  // kept program alone would fill the list and the user would not learn that nothing was taken
  // away.
  if (lines.empty())
    lines.push_back(
        "Morvanta Helper is not installed for this user: there was nothing to take "
        "away.");
  if (!removal.KeptProgram.empty())
    lines.push_back("The program itself, " + removal.KeptProgram +
                    ", lies outside your home and stays: it is removed by whoever installed it "
                    "(the package: \"sudo apt remove morvanta-helper\").");
  if (removal.Unit == UnitStart::ThisUser)
    lines.push_back(
        "The systemd user unit still starts it when you log in: \"systemctl --user disable "
        "--now morvanta-helper\" turns that off.");
  // A system-wide enable is the administrator's: the user can only mask it for themselves.
  if (removal.Unit == UnitStart::Everyone)
    lines.push_back(
        "The systemd user unit is enabled for every user of this computer and still starts it "
        "when you log in: \"systemctl --user mask --now morvanta-helper\" turns that off for "
        "you, \"sudo systemctl --global disable morvanta-helper\" for everyone.");
  return lines;
}

}  // namespace desktop
