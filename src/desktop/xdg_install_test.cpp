// The freedesktop installation's pure rules, run on either build: places, the Exec quoting, the
// entry's text. Set-up and removal, which work on files in a POSIX home, are in
// xdg_install_posix_test.cpp.
#include "desktop/xdg_install.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/paths.h"

namespace desktop {
namespace {

using catalogue::OS;

TEST(XdgPlaces, FollowTheBaseDirectoriesAndRefuseARelativeHome) {
  const std::optional<XdgPlaces> none;
  const struct {
    const char* what;
    catalogue::Env env;
    std::optional<XdgPlaces> places;
  } cases[] = {
      {"defaults",
       {OS::Linux, "/home/zo\xc3\xab", {}},
       XdgPlaces{"/home/zo\xc3\xab/.local/bin/morvanta-helper",
                 "/home/zo\xc3\xab/.config/autostart/morvanta-helper.desktop",
                 "/home/zo\xc3\xab/.local/state/morvanta-helper",
                 "/home/zo\xc3\xab/.local/state/morvanta-helper/helper.pid", "/home/zo\xc3\xab",
                 "/home/zo\xc3\xab/.config/systemd/user/default.target.wants/"
                 "morvanta-helper.service"}},
      {"XDG folders of their own",
       {OS::Linux, "/home/u", {{"XDG_CONFIG_HOME", "/cfg/"}, {"XDG_STATE_HOME", "/st"}}},
       XdgPlaces{"/home/u/.local/bin/morvanta-helper", "/cfg/autostart/morvanta-helper.desktop",
                 "/st/morvanta-helper", "/st/morvanta-helper/helper.pid", "/home/u",
                 "/cfg/systemd/user/default.target.wants/morvanta-helper.service"}},
      {"a relative XDG_CONFIG_HOME is ignored",
       {OS::Linux, "/home/u", {{"XDG_CONFIG_HOME", "cfg"}}},
       XdgPlaces{"/home/u/.local/bin/morvanta-helper",
                 "/home/u/.config/autostart/morvanta-helper.desktop",
                 "/home/u/.local/state/morvanta-helper",
                 "/home/u/.local/state/morvanta-helper/helper.pid", "/home/u",
                 "/home/u/.config/systemd/user/default.target.wants/morvanta-helper.service"}},
      {"home cleaned",
       {OS::Linux, "/home//u/./", {}},
       XdgPlaces{"/home/u/.local/bin/morvanta-helper",
                 "/home/u/.config/autostart/morvanta-helper.desktop",
                 "/home/u/.local/state/morvanta-helper",
                 "/home/u/.local/state/morvanta-helper/helper.pid", "/home/u",
                 "/home/u/.config/systemd/user/default.target.wants/morvanta-helper.service"}},
      {"no home", {OS::Linux, "", {{"XDG_CONFIG_HOME", "/cfg"}}}, none},
      {"relative home", {OS::Linux, "home/u", {{"XDG_CONFIG_HOME", "/cfg"}}}, none},
      {"home of another form", {OS::Linux, "~/u", {}}, none},
  };
  for (const auto& c : cases) EXPECT_EQ(XdgPlacesOf(c.env), c.places) << c.what;
}

// A file system of links for the way's rule: every prefix in links stands for its target, and a
// path under a missing one cannot be resolved.
struct Links {
  std::map<std::string, std::string> links;
  std::vector<std::string> missing;
  std::optional<std::string> operator()(const std::string& path) const {
    std::string out = platform::CleanPosix(path);
    for (const auto& gone : missing)
      if (out == gone || out.starts_with(gone + "/")) return std::nullopt;
    for (const auto& [link, target] : links)
      if (out == link || out.starts_with(link + "/")) out = target + out.substr(link.size());
    return out;
  }
};

TEST(XdgWay, ARunningProgramOutsideTheRealHomeIsNotCopied) {
  using enum XdgWay;
  const Links none;
  const Links linkedHome{{{"/home", "/data/home"}}, {}};
  const Links linkedProgram{{{"/home/u/bin/morvanta-helper", "/usr/bin/morvanta-helper"}}, {}};
  const Links linkedToHome{{{"/usr/local/bin/morvanta-helper", "/home/u/src/morvanta-helper"}}, {}};
  const Links homeMissing{{}, {"/home/u"}};
  const struct {
    const char* what;
    std::string running, home;
    const Links& links;
    XdgWay withoutUnit, withUnit;
  } cases[] = {
      {"a download", "/home/u/Downloads/morvanta-helper", "/home/u", none, CopyInHome, CopyInHome},
      {"the copy itself", "/home/u/.local/bin/morvanta-helper", "/home/u", none, CopyInHome,
       CopyInHome},
      {"the package's program", "/usr/bin/morvanta-helper", "/home/u", none, EntryWhereItIs,
       SystemdUnitStart},
      {"installed by hand for everyone", "/opt/morvanta/morvanta-helper", "/home/u", none,
       EntryWhereItIs, SystemdUnitStart},
      {"a neighbour's home that starts with this one's name", "/home/u2/morvanta-helper", "/home/u",
       none, EntryWhereItIs, SystemdUnitStart},
      {"dots that lead out of the home", "/home/u/../v/morvanta-helper", "/home/u", none,
       EntryWhereItIs, SystemdUnitStart},
      {"a home with a trailing slash", "/home/u/a/morvanta-helper", "/home/u/", none, CopyInHome,
       CopyInHome},
      {"a home of / holds everything", "/usr/bin/morvanta-helper", "/", none, CopyInHome,
       CopyInHome},
      {"a home reached through a link", "/data/home/u/Downloads/morvanta-helper", "/home/u",
       linkedHome, CopyInHome, CopyInHome},
      {"a link in the home to the package's program", "/home/u/bin/morvanta-helper", "/home/u",
       linkedProgram, EntryWhereItIs, SystemdUnitStart},
      {"a link outside the home to a build in it", "/usr/local/bin/morvanta-helper", "/home/u",
       linkedToHome, CopyInHome, CopyInHome},
      {"a home not there is taken as written", "/home/u/Downloads/morvanta-helper", "/home/u",
       homeMissing, CopyInHome, CopyInHome},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XdgWayOf(c.running, c.home, false, c.links), c.withoutUnit) << c.what;
    EXPECT_EQ(XdgWayOf(c.running, c.home, true, c.links), c.withUnit) << c.what << ", unit";
  }
}

TEST(ExecArgument, QuotesAsTheDesktopEntryRulesHaveIt) {
  const struct {
    std::string_view argument, value;
  } cases[] = {
      {"/home/u/.local/bin/morvanta-helper", "/home/u/.local/bin/morvanta-helper"},
      {"--serve", "--serve"},
      {"", "\"\""},
      {"/home/Zo\xc3\xab Smith/bin/x", "\"/home/Zo\xc3\xab Smith/bin/x\""},
      // Inside quotes " ` $ \ take a backslash; then the string escape doubles each backslash.
      {"/a\"b", "\"/a\\\\\"b\""},
      {"/a$HOME", "\"/a\\\\$HOME\""},
      {"/a`id`", "\"/a\\\\`id\\\\`\""},
      {"/a\\b", "\"/a\\\\\\\\b\""},
      // Reserved characters that need only the quotes.
      {"/it's", "\"/it's\""},
      {"/a;b&c|d", "\"/a;b&c|d\""},
      {"/a*?#~()<>", "\"/a*?#~()<>\""},
      // "%" starts a field code, quoted or not.
      {"/100%", "/100%%"},
      {"/100% sure", "\"/100%% sure\""},
      // Line breaks and tabs are reserved and written as string escapes.
      {"/a\tb", "\"/a\\tb\""},
      {"/a\nb\r", "\"/a\\nb\\r\""},
      {"/=x", "/=x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExecArgument(c.argument), c.value)
        << ::testing::PrintToString(std::string(c.argument));
}

TEST(AutostartEntry, StartsTheProgramWithServe) {
  EXPECT_EQ(AutostartEntry("/home/Zo\xc3\xab S/.local/bin/morvanta-helper"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Morvanta Helper\n"
            "Comment=Lets the pages of the Morvanta site use the fonts installed on this computer\n"
            "Exec=\"/home/Zo\xc3\xab S/.local/bin/morvanta-helper\" --serve\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(XdgOpenRequest, HandsTheAddressOverAsOneArgument) {
  EXPECT_EQ(
      XdgOpenRequest("https://morvanta.com/app/fonts/?a=b c"),
      (platform::StartRequest{"xdg-open", "", "", 0, {"https://morvanta.com/app/fonts/?a=b c"}}));
}

}  // namespace
}  // namespace desktop
