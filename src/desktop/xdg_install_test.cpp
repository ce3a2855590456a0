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

// The XDG variables and the home have different weight: an absolute XDG_CONFIG_HOME or
// XDG_STATE_HOME replaces its default folder, while the program's copy stays under the home's
// .local/bin in each row that has places.
TEST(XdgPlaces, FollowTheBaseDirectoriesAndRefuseARelativeHome) {
  // Expected when the home is empty, relative or starts with "~", which is not expanded. Two of
  // these rows set XDG_CONFIG_HOME to "/cfg", so a usable config folder does not make up for an
  // unusable home.
  const std::optional<XdgPlaces> none;
  // The order matters, because vectors compare element by element. The rows with root "/" share
  // this list; the row with another root spells out its own.
  const std::vector<std::string> system{"/etc/systemd/user", "/usr/local/lib/systemd/user",
                                        "/usr/lib/systemd/user"};
  const struct {
    const char* what;
    catalogue::Env env;
    // Goes in front of the system's unit folders only: "/tmp/root/" gives
    // "/tmp/root/etc/systemd/user", while the home stays "/home/u". The root is itself one of the
    // places and loses its trailing slash there.
    std::string root;
    // The rows fill XdgPlaces by position, and most members are strings. Swapping two of them in
    // the struct would still compile here, so these rows must change along with its order.
    std::optional<XdgPlaces> places;
  } cases[] = {
      {"defaults",
       {OS::Linux, "/home/zo\xc3\xab", {}},
       "/",
       XdgPlaces{"/home/zo\xc3\xab/.local/bin/morvanta-helper",
                 "/home/zo\xc3\xab/.config/autostart/morvanta-helper.desktop",
                 "/home/zo\xc3\xab/.local/state/morvanta-helper",
                 "/home/zo\xc3\xab/.local/state/morvanta-helper/helper.pid", "/home/zo\xc3\xab",
                 "/home/zo\xc3\xab/.config/systemd/user", system, "/"}},
      {"XDG folders of their own",
       {OS::Linux, "/home/u", {{"XDG_CONFIG_HOME", "/cfg/"}, {"XDG_STATE_HOME", "/st"}}},
       "/",
       XdgPlaces{"/home/u/.local/bin/morvanta-helper", "/cfg/autostart/morvanta-helper.desktop",
                 "/st/morvanta-helper", "/st/morvanta-helper/helper.pid", "/home/u",
                 "/cfg/systemd/user", system, "/"}},
      {"a relative XDG_CONFIG_HOME is ignored",
       {OS::Linux, "/home/u", {{"XDG_CONFIG_HOME", "cfg"}}},
       "/",
       XdgPlaces{"/home/u/.local/bin/morvanta-helper",
                 "/home/u/.config/autostart/morvanta-helper.desktop",
                 "/home/u/.local/state/morvanta-helper",
                 "/home/u/.local/state/morvanta-helper/helper.pid", "/home/u",
                 "/home/u/.config/systemd/user", system, "/"}},
      {"home cleaned, the system's folders under another root",
       {OS::Linux, "/home//u/./", {}},
       "/tmp/root/",
       XdgPlaces{"/home/u/.local/bin/morvanta-helper",
                 "/home/u/.config/autostart/morvanta-helper.desktop",
                 "/home/u/.local/state/morvanta-helper",
                 "/home/u/.local/state/morvanta-helper/helper.pid",
                 "/home/u",
                 "/home/u/.config/systemd/user",
                 {"/tmp/root/etc/systemd/user", "/tmp/root/usr/local/lib/systemd/user",
                  "/tmp/root/usr/lib/systemd/user"},
                 "/tmp/root"}},
      {"no home", {OS::Linux, "", {{"XDG_CONFIG_HOME", "/cfg"}}}, "/", none},
      {"relative home", {OS::Linux, "home/u", {{"XDG_CONFIG_HOME", "/cfg"}}}, "/", none},
      {"home of another form", {OS::Linux, "~/u", {}}, "/", none},
  };
  // Comparing optionals covers both outcomes at once: two empty ones are equal, and an empty one
  // never equals a filled one. A failure in any member fails the row.
  for (const auto& c : cases) EXPECT_EQ(XdgPlacesOf(c.env, c.root), c.places) << c.what;
}

// A tree matches by whole path names: "/usr" itself counts and "/usr2/morvanta-helper" does not.
// Some trees begin deeper, so "/nix/store" counts but "/nix/other" does not, and
// "/var/lib/snapd/snap" counts but "/var/lib/other" does not.
TEST(IsSystemInstall, TellsThePackagesTreesFromEverythingElse) {
  const struct {
    std::string_view path;
    // Serves two checks, the path as written and the same path moved under another root.
    bool system;
  } cases[] = {
      {"/usr/bin/morvanta-helper", true},
      {"/usr/local/bin/morvanta-helper", true},
      {"/opt/morvanta/morvanta-helper", true},
      {"/bin/morvanta-helper", true},
      {"/sbin/morvanta-helper", true},
      {"/snap/morvanta-helper/12/usr/bin/morvanta-helper", true},
      {"/var/lib/snapd/snap/morvanta-helper/12/bin/morvanta-helper", true},
      {"/nix/store/0abc-morvanta-helper-0.1.3/bin/morvanta-helper", true},
      {"/gnu/store/0abc-morvanta-helper-0.1.3/bin/morvanta-helper", true},
      {"/usr", true},
      // Downloads, removable media, scratch and shared folders are the user's to copy from.
      {"/tmp/morvanta-helper", false},
      {"/var/tmp/morvanta-helper", false},
      {"/home/u/Downloads/morvanta-helper", false},
      {"/media/u/USB STICK/morvanta-helper", false},
      {"/run/media/u/USB/morvanta-helper", false},
      {"/mnt/share/morvanta-helper", false},
      {"/srv/tools/morvanta-helper", false},
      {"/root/morvanta-helper", false},
      {"/var/lib/other/morvanta-helper", false},
      // Names that only begin like a system tree.
      {"/usr2/morvanta-helper", false},
      {"/optional/morvanta-helper", false},
      {"/snapshots/morvanta-helper", false},
      {"/nix/other/morvanta-helper", false},
      {"/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSystemInstall(c.path), c.system) << c.path;
    // Under another root the same trees count, and only there.
    const std::string under = platform::JoinPosix({"/tmp/root", c.path});
    EXPECT_EQ(IsSystemInstall(under, "/tmp/root"), c.system) << under;
    // Holds for the system rows too: with the root at "/tmp/root", "/usr/bin/morvanta-helper" lies
    // outside it and is no system install.
    EXPECT_FALSE(IsSystemInstall(c.path, "/tmp/root")) << c.path;
  }
}

// A file system of links for the way's rule: every prefix in links stands for its target, and a
// path under a missing one cannot be resolved.
struct Links {
  // Applied in one pass in key order, each to the result of the one before. A target is therefore
  // rewritten again only by a link that sorts later.
  std::map<std::string, std::string> links;
  // Tested before any link is followed, so these are paths as the caller writes them, not link
  // targets.
  std::vector<std::string> missing;
  // Lets a Links object be passed as the resolving function that XdgWayOf takes last, so the rule
  // runs without touching real files.
  std::optional<std::string> operator()(const std::string& path) const {
    // The prefix tests below are plain text comparisons, so they need the cleaned path; another
    // spelling of the same place could miss its prefix.
    std::string out = platform::CleanPosix(path);
    // The added slash keeps the match to whole names: "/home/u" covers "/home/u/a" but not
    // "/home/u2".
    for (const auto& gone : missing)
      if (out == gone || out.starts_with(gone + "/")) return std::nullopt;
    // With "/home" linked to "/data/home", "/home/u" keeps its tail "/u" and becomes
    // "/data/home/u". A link that equals the whole path leaves an empty tail, so the result is
    // just the target.
    for (const auto& [link, target] : links)
      if (out == link || out.starts_with(link + "/")) out = target + out.substr(link.size());
    return out;
  }
};

// A unit changes the answer only where the program stays in place, from EntryWhereItIs to
// SystemdUnitStart. A program to be copied is copied with or without one, and a home inside a
// system tree, such as "/opt/home/u", still counts as the home.
TEST(XdgWay, OnlyASystemInstallOutsideTheRealHomeIsNotCopied) {
  using enum XdgWay;
  // Resolves each path to its own cleaned form. The Links are named locals because the table's
  // rows hold references to them, so they must outlive the loop.
  const Links none;
  const Links linkedHome{{{"/home", "/data/home"}}, {}};
  // The path lies in the home but its target does not, so the target decides and nothing is
  // copied. The next two are the reverse: a path in /usr whose target is the user's own file.
  const Links linkedProgram{{{"/home/u/bin/morvanta-helper", "/usr/bin/morvanta-helper"}}, {}};
  const Links linkedToHome{{{"/usr/local/bin/morvanta-helper", "/home/u/src/morvanta-helper"}}, {}};
  const Links linkedToTmp{{{"/usr/local/bin/morvanta-helper", "/tmp/morvanta-helper"}}, {}};
  // The running program lies under the missing home, so neither path can be resolved and both have
  // to be judged as written.
  const Links homeMissing{{}, {"/home/u"}};
  const struct {
    const char* what;
    std::string running, home;
    const Links& links;
    // The expected ways when the third argument of XdgWayOf is false and when it is true.
    XdgWay withoutUnit, withUnit;
  } cases[] = {
      {"a download", "/home/u/Downloads/morvanta-helper", "/home/u", none, CopyInHome, CopyInHome},
      {"the copy itself", "/home/u/.local/bin/morvanta-helper", "/home/u", none, CopyInHome,
       CopyInHome},
      {"the package's program", "/usr/bin/morvanta-helper", "/home/u", none, EntryWhereItIs,
       SystemdUnitStart},
      {"installed by hand for everyone", "/opt/morvanta/morvanta-helper", "/home/u", none,
       EntryWhereItIs, SystemdUnitStart},
      {"a snap", "/snap/morvanta-helper/12/bin/morvanta-helper", "/home/u", none, EntryWhereItIs,
       SystemdUnitStart},
      {"a download in /tmp", "/tmp/morvanta-helper", "/home/u", none, CopyInHome, CopyInHome},
      {"a USB stick", "/media/u/STICK/morvanta-helper", "/home/u", none, CopyInHome, CopyInHome},
      {"a USB stick under /run/media", "/run/media/u/STICK/morvanta-helper", "/home/u", none,
       CopyInHome, CopyInHome},
      {"a neighbour's home that starts with this one's name", "/home/u2/morvanta-helper", "/home/u",
       none, CopyInHome, CopyInHome},
      {"dots that lead out of the home into /usr", "/home/u/../../usr/bin/morvanta-helper",
       "/home/u", none, EntryWhereItIs, SystemdUnitStart},
      {"a home with a trailing slash", "/home/u/a/morvanta-helper", "/home/u/", none, CopyInHome,
       CopyInHome},
      {"a home under /opt holds the user's own", "/opt/home/u/Downloads/morvanta-helper",
       "/opt/home/u", none, CopyInHome, CopyInHome},
      {"a home of / claims no system tree", "/usr/bin/morvanta-helper", "/", none, EntryWhereItIs,
       SystemdUnitStart},
      {"a home of / and a download", "/tmp/morvanta-helper", "/", none, CopyInHome, CopyInHome},
      {"a home reached through a link", "/data/home/u/Downloads/morvanta-helper", "/home/u",
       linkedHome, CopyInHome, CopyInHome},
      {"a link in the home to the package's program", "/home/u/bin/morvanta-helper", "/home/u",
       linkedProgram, EntryWhereItIs, SystemdUnitStart},
      {"a link in /usr to a build in the home", "/usr/local/bin/morvanta-helper", "/home/u",
       linkedToHome, CopyInHome, CopyInHome},
      {"a link in /usr to a download in /tmp", "/usr/local/bin/morvanta-helper", "/home/u",
       linkedToTmp, CopyInHome, CopyInHome},
      {"a home not there is taken as written", "/home/u/Downloads/morvanta-helper", "/home/u",
       homeMissing, CopyInHome, CopyInHome},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XdgWayOf(c.running, c.home, false, c.links), c.withoutUnit) << c.what;
    EXPECT_EQ(XdgWayOf(c.running, c.home, true, c.links), c.withUnit) << c.what << ", unit";
  }
}

// Three layers of escaping meet in this table, the last being C++'s own. A single backslash in the
// path becomes two inside the quotes and four after the string escape, which the literal spells as
// eight. An empty argument still gets its quotes, or it would vanish from the command line.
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
  // PrintToString shows tabs, line breaks and raw bytes as escapes, so a failing row stays
  // readable.
  for (const auto& c : cases)
    EXPECT_EQ(ExecArgument(c.argument), c.value)
        << ::testing::PrintToString(std::string(c.argument));
}

TEST(AutostartEntry, StartsTheProgramWithServe) {
  // The space in the home puts quotes around the program alone; "--serve" stays outside them as an
  // argument of its own. The whole text is compared, so the order of the keys and the final line
  // break count too.
  EXPECT_EQ(AutostartEntry("/home/Zo\xc3\xab S/.local/bin/morvanta-helper", "/home/Zo\xc3\xab S"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Morvanta Helper\n"
            "Comment=Lets the pages of the Morvanta site use the fonts installed on this computer\n"
            "Exec=\"/home/Zo\xc3\xab S/.local/bin/morvanta-helper\" --serve\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "X-GNOME-Autostart-enabled=true\n");
  // The byte 0xFF never occurs in UTF-8, and this path is not under the home, so $HOME cannot
  // stand in for it and there is no entry.
  EXPECT_EQ(AutostartEntry("/opt/\xff/morvanta-helper", "/home/u"), std::nullopt);
}

// An entry holds UTF-8 text only: a program under a home in another encoding is reached through
// the login's $HOME; one whose own part of the path is not text cannot be named at all.
TEST(ExecValue, NamesTheProgramAsTextOrThroughTheHome) {
  const std::optional<std::string> none;
  const struct {
    const char* what;
    // Raw bytes, not text: "\xeb" on its own is not valid UTF-8. Where a digit follows it the
    // literal is split in two, because a hex escape would take the "2" as part of itself.
    std::string_view program, home;
    // In the $HOME form the shell's own double quotes keep a home with spaces in one piece, and
    // single quotes hold the rest. An apostrophe there closes the quotes, adds an escaped one and
    // reopens them: it's becomes 'it'\''s', whose one backslash is four in the entry. The exec
    // makes the program take the shell's place instead of running as its child.
    std::optional<std::string> value;
  } cases[] = {
      {"text", "/home/u/.local/bin/morvanta-helper", "/home/u",
       "/home/u/.local/bin/morvanta-helper --serve"},
      {"text under a home that is not", "/usr/bin/morvanta-helper", "/home/zo\xeb",
       "/usr/bin/morvanta-helper --serve"},
      // The shell gets: exec "$HOME"'/.local/bin/morvanta-helper' --serve
      {"a home in ISO 8859-1", "/home/zo\xeb/.local/bin/morvanta-helper", "/home/zo\xeb",
       "/bin/sh -c \"exec \\\\\"\\\\$HOME\\\\\"'/.local/bin/morvanta-helper' --serve\""},
      {"a quote in the rest of the path", "/home/zo\xeb/it's/morvanta-helper", "/home/zo\xeb",
       "/bin/sh -c \"exec \\\\\"\\\\$HOME\\\\\"'/it'\\\\\\\\''s/morvanta-helper' --serve\""},
      {"a control character in the home", "/home/a\x1b/.local/bin/morvanta-helper", "/home/a\x1b",
       "/bin/sh -c \"exec \\\\\"\\\\$HOME\\\\\"'/.local/bin/morvanta-helper' --serve\""},
      {"an equal sign in the home", "/home/a=b/.local/bin/morvanta-helper", "/home/a=b",
       "/bin/sh -c \"exec \\\\\"\\\\$HOME\\\\\"'/.local/bin/morvanta-helper' --serve\""},
      {"an equal sign outside the home", "/opt/a=b/morvanta-helper", "/home/u", none},
      {"bytes in the program's own part", "/home/u/\xff/morvanta-helper", "/home/u", none},
      {"bytes outside the home", "/opt/\xc3/morvanta-helper", "/home/u", none},
      {"a program beside the home that begins with its name",
       "/home/zo\xeb"
       "2/morvanta-helper",
       "/home/zo\xeb", none},
      {"a home of / reaches nothing", "/\xff/morvanta-helper", "/", none},
      {"DEL is a control character", "/home/u/a\x7f/morvanta-helper", "/home/u", none},
      {"an overlong form is not UTF-8", "/home/u/\xc0\xaf/morvanta-helper", "/home/u", none},
  };
  // Plain text is tried first: "/usr/bin/morvanta-helper" is named directly even when the home is
  // not UTF-8. $HOME helps only when the home is a whole-name prefix of the program, so
  // "/home/zo\xeb2" beside "/home/zo\xeb" gives none.
  for (const auto& c : cases)
    EXPECT_EQ(ExecValueOf(c.program, c.home), c.value)
        << c.what << ": " << ::testing::PrintToString(std::string(c.program));
}

TEST(XdgOpenRequest, HandsTheAddressOverAsOneArgument) {
  // The space, "?" and "=" arrive unchanged, since the address is one element of an argument list
  // and needs no shell quoting. The whole request is compared, including the members left empty or
  // zero.
  EXPECT_EQ(
      XdgOpenRequest("https://morvanta.com/app/fonts/?a=b c"),
      (platform::StartRequest{"xdg-open", "", "", 0, {"https://morvanta.com/app/fonts/?a=b c"}}));
}

}  // namespace
}  // namespace desktop
