// The freedesktop installation's pure rules, run on either build: places, the Exec quoting, the
// entry's text. Set-up and removal, which work on files in a POSIX home, are in
// xdg_install_posix_test.cpp.
#include "desktop/xdg_install.h"

#include <gtest/gtest.h>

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
                 "/home/zo\xc3\xab/.local/state/morvanta-helper/helper.pid"}},
      {"XDG folders of their own",
       {OS::Linux, "/home/u", {{"XDG_CONFIG_HOME", "/cfg/"}, {"XDG_STATE_HOME", "/st"}}},
       XdgPlaces{"/home/u/.local/bin/morvanta-helper", "/cfg/autostart/morvanta-helper.desktop",
                 "/st/morvanta-helper", "/st/morvanta-helper/helper.pid"}},
      {"a relative XDG_CONFIG_HOME is ignored",
       {OS::Linux, "/home/u", {{"XDG_CONFIG_HOME", "cfg"}}},
       XdgPlaces{"/home/u/.local/bin/morvanta-helper",
                 "/home/u/.config/autostart/morvanta-helper.desktop",
                 "/home/u/.local/state/morvanta-helper",
                 "/home/u/.local/state/morvanta-helper/helper.pid"}},
      {"home cleaned",
       {OS::Linux, "/home//u/./", {}},
       XdgPlaces{"/home/u/.local/bin/morvanta-helper",
                 "/home/u/.config/autostart/morvanta-helper.desktop",
                 "/home/u/.local/state/morvanta-helper",
                 "/home/u/.local/state/morvanta-helper/helper.pid"}},
      {"no home", {OS::Linux, "", {{"XDG_CONFIG_HOME", "/cfg"}}}, none},
      {"relative home", {OS::Linux, "home/u", {{"XDG_CONFIG_HOME", "/cfg"}}}, none},
      {"home of another form", {OS::Linux, "~/u", {}}, none},
  };
  for (const auto& c : cases) EXPECT_EQ(XdgPlacesOf(c.env), c.places) << c.what;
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
