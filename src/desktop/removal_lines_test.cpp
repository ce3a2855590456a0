#include "desktop/removal_lines.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(RemovalLines, SayOnlyWhatWasDone) {
  using Lines = std::vector<std::string>;
  const std::string login =
      "Removed the login start: Morvanta Helper no longer starts when you log in.";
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
      {"quiet", {true, true, {"/h/s"}}, true, {}},
      {"quiet, nothing there", {}, true, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RemovalLines(c.removal, c.quiet), c.lines) << c.what;
}

}  // namespace
}  // namespace desktop
