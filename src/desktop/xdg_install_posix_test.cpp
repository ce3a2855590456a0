// The freedesktop installation against a fake process table in a temporary home (POSIX paths, so
// the native build only), and the autostart entry as the freedesktop validator reads it, for
// program paths with every kind of character the Exec rules treat apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "desktop/xdg_install.h"
#include "fixtures/desktop_exec.h"
#include "fixtures/fake_processes.h"
#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"

namespace desktop {
namespace {

using catalogue::OS;

// A home in a temporary folder with the downloaded program in it, the system's folders under a
// root of their own beside it, and the context of a start whose log lines are kept.
struct Home {
  fixtures::TempFolder root;
  std::string home;
  std::string system = platform::JoinPath({root.path(), "system"});
  catalogue::Env env;
  XdgPlaces places;
  std::string download;
  fixtures::FakeProcesses processes;
  std::vector<std::string> logged;
  Context context;

  explicit Home(std::string_view name = "Zo\xc3\xab S")
      : home(platform::JoinPath({root.path(), name})),
        env{OS::Linux, platform::CleanPosix(home), {}},
        places(*XdgPlacesOf(env, system)),
        download(platform::JoinPath({home, "Downloads", "morvanta-helper"})) {
    put(download, "program bytes");
    processes.executable = download;
    context.Env = env;
    context.Log = [this](std::string_view line) { logged.emplace_back(line); };
  }
  static void put(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(fixtures::PathOf(path).parent_path());
    fixtures::WriteFile(path, contents);
  }
  static bool exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(fixtures::PathOf(path)));
  }
  // The package's program, under the system's root.
  std::string packaged() const {
    const std::string program = platform::JoinPath({system, "usr", "bin", "morvanta-helper"});
    put(program, "packaged");
    return program;
  }
  // A link named for the unit in wants (a *.wants folder under unitFolder) to target; it may
  // dangle, as a link to the package's unit does here.
  static std::string link(const std::string& unitFolder, std::string_view wants,
                          const std::string& target) {
    const std::string path = platform::JoinPath({unitFolder, wants, kUnitName});
    std::filesystem::create_directories(fixtures::PathOf(path).parent_path());
    std::filesystem::create_symlink(fixtures::PathOf(target), fixtures::PathOf(path));
    return path;
  }
  std::string enableForUser() const {
    return link(places.UserUnits, "default.target.wants", "/usr/lib/systemd/user/" + unitFile());
  }
  std::string enableForEveryone() const {
    return link(places.SystemUnits[0], "default.target.wants",
                "/usr/lib/systemd/user/" + unitFile());
  }
  static std::string unitFile() { return std::string(kUnitName); }
};

TEST(XdgSetUp, CopiesWritesTheEntryAndStartsTheCopy) {
  Home h;
  auto installed = XdgSetUpWith(h.context, h.places, h.processes);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(installed->Started);
  EXPECT_TRUE(installed->StartsAtLogin);
  EXPECT_EQ(installed->Program, h.places.Program);
  EXPECT_EQ(fixtures::ContentsOf(h.places.Program), "program bytes");
  // The copy may be run; nothing is left under a temporary name.
  const auto perms = std::filesystem::status(fixtures::PathOf(h.places.Program)).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  EXPECT_FALSE(Home::exists(h.places.Program + ".new"));
  EXPECT_FALSE(Home::exists(h.places.Autostart + ".new"));
  EXPECT_EQ(fixtures::ContentsOf(h.places.Autostart), AutostartEntry(h.places.Program, h.home));
  ASSERT_EQ(h.processes.started.size(), 1u);
  EXPECT_EQ(h.processes.started[0],
            (platform::StartRequest{h.places.Program, "", "", 0, {"--serve"}}));
  EXPECT_EQ(h.logged,
            std::vector<std::string>{"Installed in " + h.places.Program +
                                     ": it starts when you log in (" + h.places.Autostart + ")."});
}

TEST(XdgSetUp, StopsARunningCopyBeforeReplacingItAndLeavesOtherProgramsAlone) {
  const struct {
    const char* what;
    std::optional<std::string> image;  // what the pid file's process runs
    std::string pid;
    bool stopped;
  } cases[] = {
      {"an installed copy", "/x/.local/bin/morvanta-helper", "61\n", true},
      {"a copy run from a build folder", "/src/build/native/morvanta-helper", "61", true},
      {"another program now has the id", "/usr/bin/bash", "61", false},
      {"a program whose path cannot be read", std::nullopt, "61", false},
      {"the pid file names this process", "/x/morvanta-helper", "4242", false},
      {"the pid file holds no id", "/x/morvanta-helper", "61 62", false},
  };
  for (const auto& c : cases) {
    Home h;
    h.processes.table[61] = {c.image};
    h.processes.table[4242] = {c.image};
    Home::put(*h.places.PidFile, c.pid);
    ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes)) << c.what;
    EXPECT_EQ(h.processes.terminated,
              c.stopped ? std::vector<uint32_t>{61} : std::vector<uint32_t>{})
        << c.what;
  }
}

TEST(XdgSetUp, FromTheInstalledCopyItselfNothingIsCopiedOrStopped) {
  Home h;
  Home::put(h.places.Program, "installed");
  h.processes.executable = h.places.Program;
  Home::put(*h.places.PidFile, "61");
  h.processes.table[61] = {h.places.Program};
  ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes));
  EXPECT_EQ(fixtures::ContentsOf(h.places.Program), "installed");
  EXPECT_TRUE(h.processes.terminated.empty());
  EXPECT_TRUE(Home::exists(h.places.Autostart));
  EXPECT_EQ(h.processes.started.size(), 1u);
}

TEST(XdgSetUp, FailuresStopItAndSayWhy) {
  {
    // No absolute home: refused before anything is looked at.
    Home h;
    auto got = XdgSetUpWith(h.context, std::nullopt, h.processes);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find("HOME"), std::string::npos) << got.error();
    EXPECT_TRUE(h.processes.started.empty());
  }
  {
    Home h;
    h.processes.executable.reset();
    EXPECT_FALSE(XdgSetUpWith(h.context, h.places, h.processes));
    EXPECT_FALSE(Home::exists(h.places.Program));
  }
  {
    // The bin folder cannot be made (a file is in its way): no entry is written, nothing starts.
    Home h;
    Home::put(platform::JoinPath({h.home, ".local", "bin"}), "a file");
    EXPECT_FALSE(XdgSetUpWith(h.context, h.places, h.processes));
    EXPECT_FALSE(Home::exists(h.places.Autostart));
    EXPECT_TRUE(h.processes.started.empty());
  }
  {
    Home h;
    h.processes.failStarts = 1;
    auto got = XdgSetUpWith(h.context, h.places, h.processes);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "cannot start");
    EXPECT_TRUE(h.logged.empty());
  }
}

TEST(XdgRemove, TakesAwayWhatIsThereAndSaysSo) {
  Home h;
  ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes));
  Home::put(*h.places.PidFile, "61\n");
  Home::put(platform::JoinPath({*h.places.DataDir, "helper.log"}), "log");
  h.processes.table[61] = {h.places.Program};
  // Another program's autostart entry stays.
  const std::string other = platform::JoinPath({h.places.Autostart, "..", "other.desktop"});
  Home::put(other, "[Desktop Entry]\n");

  const Removal removal = XdgRemoveWith(h.context, h.places, h.processes);
  EXPECT_TRUE(removal.Stopped);
  EXPECT_TRUE(removal.LoginEntry);
  EXPECT_EQ(removal.Deleted, (std::vector<std::string>{h.places.Program, *h.places.DataDir}));
  EXPECT_EQ(h.processes.terminated, std::vector<uint32_t>{61});
  EXPECT_EQ(h.processes.waits, std::vector<uint32_t>{5000});
  for (const auto& path : {h.places.Program, h.places.Autostart, *h.places.DataDir})
    EXPECT_FALSE(Home::exists(path)) << path;
  EXPECT_TRUE(Home::exists(other));
  EXPECT_TRUE(Home::exists(h.download));

  // A second removal finds nothing.
  const Removal again = XdgRemoveWith(h.context, h.places, h.processes);
  EXPECT_FALSE(again.Stopped);
  EXPECT_FALSE(again.LoginEntry);
  EXPECT_TRUE(again.Deleted.empty());
}

TEST(XdgRemove, WithoutAPlaceTouchesNothing) {
  Home h;
  Home::put(h.places.Program, "x");
  Home::put(*h.places.PidFile, "61");
  h.processes.table[61] = {h.places.Program};
  const Removal removal = XdgRemoveWith(h.context, std::nullopt, h.processes);
  EXPECT_FALSE(removal.Stopped);
  EXPECT_TRUE(removal.Deleted.empty());
  EXPECT_TRUE(Home::exists(h.places.Program));
  EXPECT_TRUE(h.processes.terminated.empty());
}

// The program of a package: nothing is copied; the entry starts it where it is, or, with the
// systemd user unit enabled (by this user or for everyone), there is no entry at all.
TEST(XdgSetUp, ASystemInstallIsStartedWhereItIs) {
  for (const UnitStart by : {UnitStart::None, UnitStart::ThisUser, UnitStart::Everyone}) {
    const bool unit = by != UnitStart::None;
    Home h;
    const std::string system = h.packaged();
    h.processes.executable = system;
    std::string link;
    if (by == UnitStart::ThisUser) link = h.enableForUser();
    if (by == UnitStart::Everyone) link = h.enableForEveryone();
    auto installed = XdgSetUpWith(h.context, h.places, h.processes);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_TRUE(installed->Started);
    EXPECT_EQ(installed->Program, system);
    EXPECT_FALSE(Home::exists(h.places.Program)) << unit;
    if (unit) {
      EXPECT_FALSE(Home::exists(h.places.Autostart));
    } else {
      EXPECT_EQ(fixtures::ContentsOf(h.places.Autostart), AutostartEntry(system, h.home));
      EXPECT_FALSE(Home::exists(h.places.Autostart + ".new"));
    }
    const std::vector<platform::StartRequest> serve{{system, "", "", 0, {"--serve"}}};
    EXPECT_EQ(h.processes.started, serve) << unit;
    EXPECT_EQ(h.logged, std::vector<std::string>{
                            "Installed in " + system + ": it starts when you log in (" +
                            (unit ? "the systemd user unit " + link : h.places.Autostart) + ")."});
    EXPECT_EQ(fixtures::ContentsOf(system), "packaged");
  }
}

// A user who installed the program for themselves before the package came: the helper that copy
// runs is stopped so the package's program gets the ports, and the logins no longer start the
// copy (the entry starts the package's program, or is gone when the unit does the start).
TEST(XdgSetUp, AnEarlierCopyInTheHomeIsNoLongerStartedBesideThePackage) {
  for (const bool unit : {false, true}) {
    Home h;
    ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes));
    Home::put(*h.places.PidFile, "61");
    h.processes.table[61] = {h.places.Program};
    const std::string system = h.packaged();
    h.processes.executable = system;
    if (unit) h.enableForUser();
    h.logged.clear();
    ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes)) << unit;
    EXPECT_EQ(h.processes.terminated, std::vector<uint32_t>{61}) << unit;
    if (unit) {
      EXPECT_FALSE(Home::exists(h.places.Autostart));
      ASSERT_EQ(h.logged.size(), 3u);
      EXPECT_EQ(h.logged[0],
                "Deleted " + h.places.Autostart + ": the systemd user unit starts it.");
    } else {
      EXPECT_EQ(fixtures::ContentsOf(h.places.Autostart), AutostartEntry(system, h.home));
      ASSERT_EQ(h.logged.size(), 2u);
    }
    EXPECT_EQ(h.logged.back(), "An earlier copy stays in " + h.places.Program +
                                   ", which nothing starts any more; --uninstall deletes it.");
    ASSERT_EQ(h.processes.started.size(), 2u);
    EXPECT_EQ(h.processes.started[1].program, system);
  }
}

// The real paths decide: a home given through a link still holds the download, and a link in
// the home to a program outside it runs that program, which is not copied.
TEST(XdgSetUp, LinksCountForWhatTheyPointAt) {
  {
    Home h;
    const std::string linked = platform::JoinPath({h.root.path(), "linked home"});
    std::filesystem::create_directory_symlink(fixtures::PathOf(h.home), fixtures::PathOf(linked));
    h.env.Home = linked;
    h.context.Env = h.env;
    h.places = *XdgPlacesOf(h.env);
    ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes));
    EXPECT_EQ(fixtures::ContentsOf(h.places.Program), "program bytes");
  }
  {
    Home h;
    const std::string system = h.packaged();
    const std::string link = platform::JoinPath({h.home, "bin", "morvanta-helper"});
    std::filesystem::create_directories(fixtures::PathOf(link).parent_path());
    std::filesystem::create_symlink(fixtures::PathOf(system), fixtures::PathOf(link));
    h.processes.executable = link;
    ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes));
    EXPECT_FALSE(Home::exists(h.places.Program));
    EXPECT_TRUE(Home::exists(h.places.Autostart));
  }
}

TEST(XdgRemove, LeavesASystemInstallAndAnEnabledUnitAndSaysSo) {
  for (const UnitStart by : {UnitStart::None, UnitStart::ThisUser, UnitStart::Everyone}) {
    const bool unit = by != UnitStart::None;
    Home h;
    const std::string system = h.packaged();
    h.processes.executable = system;
    std::string link;
    if (by == UnitStart::ThisUser) link = h.enableForUser();
    if (by == UnitStart::Everyone) link = h.enableForEveryone();
    ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes));
    Home::put(*h.places.PidFile, "61");
    h.processes.table[61] = {system};
    // A copy left from an earlier self-install goes with the rest of the user's files.
    Home::put(h.places.Program, "old copy");

    const Removal removal = XdgRemoveWith(h.context, h.places, h.processes);
    EXPECT_TRUE(removal.Stopped);
    EXPECT_EQ(removal.LoginEntry, !unit);
    EXPECT_EQ(removal.Deleted, (std::vector<std::string>{h.places.Program, *h.places.DataDir}));
    EXPECT_EQ(removal.KeptProgram, system);
    EXPECT_EQ(removal.Unit, by);
    EXPECT_EQ(fixtures::ContentsOf(system), "packaged");
    EXPECT_FALSE(Home::exists(h.places.Autostart));
    // The unit is systemd's: removal leaves the link for `systemctl disable`.
    if (unit) {
      EXPECT_TRUE(Home::exists(link));
    }
  }
  {
    // The copy in the home removing itself keeps nothing.
    Home h;
    ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes));
    h.processes.executable = h.places.Program;
    const Removal removal = XdgRemoveWith(h.context, h.places, h.processes);
    EXPECT_EQ(removal.KeptProgram, "");
    EXPECT_EQ(removal.Unit, UnitStart::None);
    EXPECT_FALSE(Home::exists(h.places.Program));
  }
}

// The unit's state from the links systemctl leaves, in the user's folder and the system's (under
// the test's root), and the masks that hide it whatever wants it.
TEST(UnitState, ReadsTheEnablingLinksAndTheMasks) {
  using enum UnitStart;
  // Each case: links to make, as (folder index, folder under it, target); folder 0 is the user's
  // unit folder, 1.. the system's in their order.
  struct Made {
    size_t folder;
    std::string_view under;
    std::string target;  // "" for an empty file
  };
  const std::string unit = "/usr/lib/systemd/user/morvanta-helper.service";
  const struct {
    const char* what;
    std::vector<Made> made;
    UnitStart by;
    int found;  // the index in made of the link UnitStateOf names; -1: none
  } cases[] = {
      {"nothing", {}, None, -1},
      {"enabled by the user", {{0, "default.target.wants", unit}}, ThisUser, 0},
      {"enabled by the user for another target",
       {{0, "graphical-session.target.wants", unit}},
       ThisUser,
       0},
      {"systemctl --global enable", {{1, "default.target.wants", unit}}, Everyone, 0},
      {"enabled in /usr/local", {{2, "default.target.wants", unit}}, Everyone, 0},
      {"enabled by the package itself", {{3, "default.target.wants", unit}}, Everyone, 0},
      {"both: the user's link is named",
       {{1, "default.target.wants", unit}, {0, "default.target.wants", unit}},
       ThisUser,
       1},
      {"a link outside a wants folder enables nothing", {{0, "default.target", unit}}, None, -1},
      {"masked by the user over a global enable",
       {{1, "default.target.wants", unit}, {0, "", "/dev/null"}},
       None,
       -1},
      {"masked for everyone over the user's enable",
       {{0, "default.target.wants", unit}, {1, "", "/dev/null"}},
       None,
       -1},
      {"masked by an empty file", {{1, "default.target.wants", unit}, {0, "", ""}}, None, -1},
      {"the user's own unit file before a mask in /etc",
       {{0, "default.target.wants", unit}, {0, "", unit}, {1, "", "/dev/null"}},
       ThisUser,
       0},
  };
  for (const auto& c : cases) {
    Home h;
    std::vector<std::string> folders{h.places.UserUnits};
    folders.insert(folders.end(), h.places.SystemUnits.begin(), h.places.SystemUnits.end());
    std::vector<std::string> paths;
    for (const auto& m : c.made) {
      if (m.target.empty()) {
        const std::string path = platform::JoinPath({folders[m.folder], kUnitName});
        Home::put(path, "");
        paths.push_back(path);
      } else {
        paths.push_back(Home::link(folders[m.folder], m.under, m.target));
      }
    }
    const UnitState want{c.by, c.found < 0 ? "" : paths[c.found]};
    EXPECT_EQ(UnitStateOf(h.places), want) << c.what;
  }
}

// What desktop-file-validate says of the entry at path, and whether it passed: a file that is not
// UTF-8 passes with a warning, so a sound entry is one it says nothing of. None without it.
std::optional<std::string> validatorOn(const std::string& path) {
  const char* validator = "/usr/bin/desktop-file-validate";
  if (!std::filesystem::exists(validator)) return std::nullopt;
  const std::string command = std::string(validator) + " '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "cannot start " + command;
  std::string said;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) said.append(buffer, n);
  const int status = pclose(pipe.release());
  if (status != 0) said += "(exit status " + std::to_string(status) + ")";
  return said;
}

// Runs the Exec value of entry as a launcher does (fixtures::ExecWordsOf), with HOME set to
// home; the shell's status, or -1 when no launcher would run it.
int runExec(const std::string& entry, const std::string& home) {
  const auto value = fixtures::EntryValueOf(entry, "Exec");
  const auto words = value ? fixtures::ExecWordsOf(*value) : std::nullopt;
  if (!words) return -1;
  const auto shellWord = [](const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
  };
  std::string command = "HOME=" + shellWord(home);
  for (const auto& word : *words) command += " " + shellWord(word);
  return std::system(command.c_str());
}

// A home named in ISO 8859-1: the entry stays UTF-8 (the validator takes it) and still starts
// the copy, through the login's $HOME.
TEST(XdgSetUp, AHomeThatIsNotUtf8GetsAnEntryThatStartsTheCopy) {
  Home h("zo\xeb s");
  const std::string marker = platform::JoinPath({h.root.path(), "started"});
  Home::put(h.download, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >'" + marker + "'\n");
  auto installed = XdgSetUpWith(h.context, h.places, h.processes);
  ASSERT_TRUE(installed) << installed.error();
  const std::string entry = fixtures::ContentsOf(h.places.Autostart);
  EXPECT_EQ(entry, AutostartEntry(h.places.Program, h.places.Home));
  EXPECT_NE(entry.find("Exec=/bin/sh -c "), std::string::npos) << entry;
  ASSERT_EQ(runExec(entry, h.home), 0) << entry;
  EXPECT_EQ(fixtures::ContentsOf(marker), h.places.Program + "\n--serve\n");
  if (const auto said = validatorOn(h.places.Autostart)) {
    EXPECT_EQ(*said, "") << entry;
  }
}

// A system install whose own path is not text: no entry can name it, so none is written; it is
// started all the same and the log says why nothing starts it at login.
TEST(XdgSetUp, AProgramNoEntryCanNameServesWithoutAnEntry) {
  Home h;
  const std::string program = platform::JoinPath({h.system, "opt", "m\xf6rvanta", "helper"});
  Home::put(program, "packaged");
  h.processes.executable = program;
  auto installed = XdgSetUpWith(h.context, h.places, h.processes);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(installed->Program, program);
  EXPECT_FALSE(installed->StartsAtLogin);
  EXPECT_FALSE(Home::exists(h.places.Autostart));
  EXPECT_FALSE(Home::exists(h.places.Autostart + ".new"));
  EXPECT_FALSE(Home::exists(h.places.Program));
  EXPECT_EQ(h.processes.started,
            (std::vector<platform::StartRequest>{{program, "", "", 0, {"--serve"}}}));
  EXPECT_EQ(h.logged, std::vector<std::string>{
                          "Installed in " + program +
                          ": it serves now, but nothing starts it when you log in: an autostart "
                          "entry cannot name a path that is not UTF-8 text."});
}

TEST(AutostartEntry, PassesTheFreedesktopValidator) {
  fixtures::TempFolder folder;
  const std::string entry = platform::JoinPath({folder.path(), "morvanta-helper.desktop"});
  const struct {
    std::string program, home;
  } cases[] = {
      {"/home/u/.local/bin/morvanta-helper", "/home/u"},
      {"/home/Zo\xc3\xab Smith/.local/bin/morvanta-helper", "/home/Zo\xc3\xab Smith"},
      {"/home/a\"b/$HOME/`id`/x", "/home/a\"b"},
      {"/home/back\\slash/x", "/home/back\\slash"},
      {"/home/100% it's/x", "/home/100% it's"},
      {"/home/tab\there/x", "/home/tab\there"},
      {"/home/new\nline/x", "/home/new\nline"},
      {"/home/(a)|b&c;d<e>f*g?h#i~j/x", "/home/(a)|b&c;d<e>f*g?h#i~j"},
      {"/home/zo\xeb/.local/bin/morvanta-helper", "/home/zo\xeb"},
      {"/home/zo\xeb/it's 100% \"$x\"/morvanta-helper", "/home/zo\xeb"},
      {"/home/esc\x1b/.local/bin/morvanta-helper", "/home/esc\x1b"},
      {"/home/a=b/.local/bin/morvanta-helper", "/home/a=b"},
  };
  for (const auto& c : cases) {
    const auto text = AutostartEntry(c.program, c.home);
    ASSERT_TRUE(text) << ::testing::PrintToString(c.program);
    fixtures::WriteFile(entry, *text);
    // What a launcher runs: the program itself, or the shell that starts it from $HOME.
    const auto words = fixtures::ExecWordsOf(*fixtures::EntryValueOf(*text, "Exec"));
    ASSERT_TRUE(words) << *text;
    if (words->size() == 2) {
      EXPECT_EQ(*words, (std::vector<std::string>{c.program, "--serve"}));
    } else {
      ASSERT_EQ(words->size(), 3u) << *text;
      EXPECT_EQ((*words)[1], "-c");
      EXPECT_TRUE((*words)[2].starts_with("exec \"$HOME\"")) << (*words)[2];
    }
    const auto said = validatorOn(entry);
    if (!said) GTEST_SKIP() << "desktop-file-utils is not installed";
    EXPECT_EQ(*said, "") << *text;
  }
}

}  // namespace
}  // namespace desktop
