/*
 * Compares the complete list of lines for a table of removal records, so a missing, extra or
 * reordered line fails the case. The records are built by hand and nothing is removed from the
 * machine. The cases combine a stop, a login start, deleted paths, a kept program and the two
 * kinds of enabled unit, and repeat some of them with quiet set.
 */
#include "desktop/removal_lines.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(RemovalLines, SayOnlyWhatWasDone) {
  using Lines = std::vector<std::string>;
  // The longer sentences are written out here instead of being taken from the code under test, so
  // a change of wording has to be made in both places.
  const std::string login =
      "Removed the login start: Morvanta Helper no longer starts when you log in.";
  const std::string kept =
      "The program itself, /usr/bin/morvanta-helper, lies outside your home and stays: it is "
      "removed by whoever installed it (the package: \"sudo apt remove morvanta-helper\").";
  const std::string unit =
      "The systemd user unit still starts it when you log in: \"systemctl --user disable --now "
      "morvanta-helper\" turns that off.";
  const std::string everyone =
      "The systemd user unit is enabled for every user of this computer and still starts it "
      "when you log in: \"systemctl --user mask --now morvanta-helper\" turns that off for you, "
      "\"sudo systemctl --global disable morvanta-helper\" for everyone.";
  using enum UnitStart;
  // Each Removal is filled by position: stopped, login start, deleted paths, kept program, unit.
  // Fields left out keep their defaults, so an empty pair of braces stands for a removal that
  // found nothing. Reordering the fields of Removal would change the meaning of these rows, and
  // the two leading flags could be swapped without a compile error.
  const struct {
    const char* what;
    Removal removal;
    bool quiet;
    Lines lines;
  } cases[] = {
      {"everything",
       {true, true, {"/h/.local/bin/morvanta-helper", "/h/.local/state/morvanta-helper"}},
       false,
       {"Stopped the running helper.", login, "Deleted /h/.local/bin/morvanta-helper.",
        "Deleted /h/.local/state/morvanta-helper."}},
      {"only a data folder from --serve runs", {false, false, {"/h/s"}}, false, {"Deleted /h/s."}},
      {"an entry and nothing else", {false, true, {}}, false, {login}},
      {"nothing there",
       {},
       false,
       {"Morvanta Helper is not installed for this user: there was nothing to take away."}},
      {"the program of a package stays, and how it goes is said",
       {true, true, {"/h/s"}, "/usr/bin/morvanta-helper"},
       false,
       {"Stopped the running helper.", login, "Deleted /h/s.", kept}},
      {"nothing of the user's, the package's program kept",
       {false, false, {}, "/usr/bin/morvanta-helper"},
       false,
       {"Morvanta Helper is not installed for this user: there was nothing to take away.", kept}},
      {"the systemd unit still starts it",
       {true, false, {}, "/usr/bin/morvanta-helper", ThisUser},
       false,
       {"Stopped the running helper.", kept, unit}},
      {"the unit enabled for everyone, which this user can only mask",
       {true, false, {}, "/usr/bin/morvanta-helper", Everyone},
       false,
       {"Stopped the running helper.", kept, everyone}},
      {"the unit, with a copy in the home removed",
       {false, true, {"/h/c"}, "", ThisUser},
       false,
       {login, "Deleted /h/c.", unit}},
      {"quiet", {true, true, {"/h/s"}}, true, {}},
      {"quiet, with a package and a unit",
       {true, false, {}, "/usr/bin/morvanta-helper", Everyone},
       true,
       {}},
      {"quiet, nothing there", {}, true, {}},
  };
  // The vectors are compared whole, order included; c.what names the failing row.
  for (const auto& c : cases) EXPECT_EQ(RemovalLines(c.removal, c.quiet), c.lines) << c.what;
}

}  // namespace
}  // namespace desktop
