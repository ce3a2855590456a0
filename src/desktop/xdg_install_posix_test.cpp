// The freedesktop installation against a fake process table in a temporary home (POSIX paths, so
// the native build only), and the autostart entry as the freedesktop validator reads it, for
// program paths with every kind of character the Exec rules treat apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/xdg_install.h"
#include "fixtures/fake_processes.h"
#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"

namespace desktop {
namespace {

using catalogue::OS;

// A home in a temporary folder with the downloaded program in it, and the context of a start
// whose log lines are kept.
struct Home {
  fixtures::TempFolder root;
  std::string home = platform::JoinPath({root.path(), "Zo\xc3\xab S"});
  catalogue::Env env{OS::Linux, platform::CleanPosix(home), {}};
  XdgPlaces places = *XdgPlacesOf(env);
  std::string download = platform::JoinPath({home, "Downloads", "morvanta-helper"});
  fixtures::FakeProcesses processes;
  std::vector<std::string> logged;
  Context context;

  Home() {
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
};

TEST(XdgSetUp, CopiesWritesTheEntryAndStartsTheCopy) {
  Home h;
  auto installed = XdgSetUpWith(h.context, h.places, h.processes);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(installed->Started);
  EXPECT_EQ(installed->Program, h.places.Program);
  EXPECT_EQ(fixtures::ContentsOf(h.places.Program), "program bytes");
  // The copy may be run; nothing is left under a temporary name.
  const auto perms = std::filesystem::status(fixtures::PathOf(h.places.Program)).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  EXPECT_FALSE(Home::exists(h.places.Program + ".new"));
  EXPECT_FALSE(Home::exists(h.places.Autostart + ".new"));
  EXPECT_EQ(fixtures::ContentsOf(h.places.Autostart), AutostartEntry(h.places.Program));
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

// The program of a package, outside the home: nothing is copied; the entry starts it where it
// is, or, with the systemd user unit enabled, there is no entry at all.
TEST(XdgSetUp, AProgramOutsideTheHomeIsStartedWhereItIs) {
  for (const bool unit : {false, true}) {
    Home h;
    const std::string system = platform::JoinPath({h.root.path(), "usr", "bin", "morvanta-helper"});
    Home::put(system, "packaged");
    h.processes.executable = system;
    if (unit) {
      std::filesystem::create_directories(fixtures::PathOf(h.places.UnitLink).parent_path());
      // Dangling here, as the unit file is not in this test's /usr: the link alone says enabled.
      std::filesystem::create_symlink("/usr/lib/systemd/user/morvanta-helper.service",
                                      fixtures::PathOf(h.places.UnitLink));
    }
    auto installed = XdgSetUpWith(h.context, h.places, h.processes);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_TRUE(installed->Started);
    EXPECT_EQ(installed->Program, system);
    EXPECT_FALSE(Home::exists(h.places.Program)) << unit;
    if (unit) {
      EXPECT_FALSE(Home::exists(h.places.Autostart));
    } else {
      EXPECT_EQ(fixtures::ContentsOf(h.places.Autostart), AutostartEntry(system));
      EXPECT_FALSE(Home::exists(h.places.Autostart + ".new"));
    }
    const std::vector<platform::StartRequest> serve{{system, "", "", 0, {"--serve"}}};
    EXPECT_EQ(h.processes.started, serve) << unit;
    EXPECT_EQ(
        h.logged,
        std::vector<std::string>{
            "Installed in " + system + ": it starts when you log in (" +
            (unit ? "the systemd user unit " + h.places.UnitLink : h.places.Autostart) + ")."});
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
    const std::string system = platform::JoinPath({h.root.path(), "usr", "bin", "morvanta-helper"});
    Home::put(system, "packaged");
    h.processes.executable = system;
    if (unit) {
      std::filesystem::create_directories(fixtures::PathOf(h.places.UnitLink).parent_path());
      fixtures::WriteFile(h.places.UnitLink, "[Unit]\n");
    }
    h.logged.clear();
    ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes)) << unit;
    EXPECT_EQ(h.processes.terminated, std::vector<uint32_t>{61}) << unit;
    if (unit) {
      EXPECT_FALSE(Home::exists(h.places.Autostart));
      ASSERT_EQ(h.logged.size(), 3u);
      EXPECT_EQ(h.logged[0],
                "Deleted " + h.places.Autostart + ": the systemd user unit starts it.");
    } else {
      EXPECT_EQ(fixtures::ContentsOf(h.places.Autostart), AutostartEntry(system));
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
    const std::string system = platform::JoinPath({h.root.path(), "usr", "bin", "morvanta-helper"});
    Home::put(system, "packaged");
    const std::string link = platform::JoinPath({h.home, "bin", "morvanta-helper"});
    std::filesystem::create_directories(fixtures::PathOf(link).parent_path());
    std::filesystem::create_symlink(fixtures::PathOf(system), fixtures::PathOf(link));
    h.processes.executable = link;
    ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes));
    EXPECT_FALSE(Home::exists(h.places.Program));
    EXPECT_TRUE(Home::exists(h.places.Autostart));
  }
}

TEST(XdgRemove, LeavesAProgramOutsideTheHomeAndAnEnabledUnitAndSaysSo) {
  for (const bool unit : {false, true}) {
    Home h;
    const std::string system = platform::JoinPath({h.root.path(), "usr", "bin", "morvanta-helper"});
    Home::put(system, "packaged");
    h.processes.executable = system;
    if (unit) {
      std::filesystem::create_directories(fixtures::PathOf(h.places.UnitLink).parent_path());
      fixtures::WriteFile(h.places.UnitLink, "[Unit]\n");
    }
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
    EXPECT_EQ(removal.UnitEnabled, unit);
    EXPECT_EQ(fixtures::ContentsOf(system), "packaged");
    EXPECT_FALSE(Home::exists(h.places.Autostart));
    // The unit is systemd's: removal leaves the link for `systemctl --user disable`.
    EXPECT_EQ(Home::exists(h.places.UnitLink), unit);
  }
  {
    // The copy in the home removing itself keeps nothing.
    Home h;
    ASSERT_TRUE(XdgSetUpWith(h.context, h.places, h.processes));
    h.processes.executable = h.places.Program;
    const Removal removal = XdgRemoveWith(h.context, h.places, h.processes);
    EXPECT_EQ(removal.KeptProgram, "");
    EXPECT_FALSE(removal.UnitEnabled);
    EXPECT_FALSE(Home::exists(h.places.Program));
  }
}

TEST(AutostartEntry, PassesTheFreedesktopValidator) {
  const char* validator = "/usr/bin/desktop-file-validate";
  if (!std::filesystem::exists(validator)) GTEST_SKIP() << "desktop-file-utils is not installed";
  fixtures::TempFolder folder;
  const std::string entry = platform::JoinPath({folder.path(), "morvanta-helper.desktop"});
  for (const std::string program :
       {"/home/u/.local/bin/morvanta-helper", "/home/Zo\xc3\xab Smith/.local/bin/morvanta-helper",
        "/home/a\"b/$HOME/`id`/x", "/home/back\\slash/x", "/home/100% it's/x", "/home/tab\there/x",
        "/home/new\nline/x", "/home/(a)|b&c;d<e>f*g?h#i~j/x"}) {
    fixtures::WriteFile(entry, AutostartEntry(program));
    const std::string command = std::string(validator) + " '" + entry + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << AutostartEntry(program);
  }
}

}  // namespace
}  // namespace desktop
