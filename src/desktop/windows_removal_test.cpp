/*
 * Checks removal's rules against a fake registry and fake processes but real files in temporary
 * folders, so deletions can be looked up on disk. The helpers come first, one at a time: the
 * delayed command, the path comparison, the retries. The RemoveApp tests then run the whole
 * sequence, on an Installed fixture that lends its fakes through seams() or on an empty PC. Order
 * is checked from inside the message callback, which notes the state it finds at the moment it is
 * called.
 */
#include "desktop/windows_removal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/build_os.h"
#include "fixtures/fake_processes.h"
#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"

namespace desktop {
namespace {

using platform::FakeRegistry;
using platform::RegistryRoot;

// The folder holds a space and a two-byte UTF-8 character: without quotes cmd would split the path
// at the space, in rmdir as well as in the existence check that ends the loop.
TEST(DeleteLater, CommandQuotesTheFolderInBothPlaces) {
  EXPECT_EQ(deleteLaterCommand("C:\\Users\\Zo\xC3\xAB\\AppData\\Local\\Programs\\Morvanta Helper"),
            "cmd.exe /d /c for /l %i in (1,1,30) do @(ping -n 2 127.0.0.1 >nul & rmdir /s /q "
            "\"C:\\Users\\Zo\xC3\xAB\\AppData\\Local\\Programs\\Morvanta Helper\" 2>nul & if not "
            "exist \"C:\\Users\\Zo\xC3\xAB\\AppData\\Local\\Programs\\Morvanta Helper\" exit)");
}

TEST(DeleteLater, StartsCmdFromTheSystemFolderInTheParentAndTriesWithoutBreakaway) {
  struct Case {
    // How many starts the fake refuses. Refused ones are recorded too, so 1 gives both flag
    // values, and 2 gives the same pair because there is no third try.
    int failStarts;
    std::vector<uint32_t> flags;
  } cases[] = {{0, {0x09000000}}, {1, {0x09000000, 0x08000000}}, {2, {0x09000000, 0x08000000}}};
  for (const auto& c : cases) {
    fixtures::FakeProcesses processes;
    processes.failStarts = c.failStarts;
    deleteLater(processes, "C:\\Windows\\system32",
                fixtures::NativePath("/l/Programs/Morvanta Helper"));
    std::vector<uint32_t> flags;
    for (const auto& request : processes.started) {
      flags.push_back(request.flags);
      EXPECT_EQ(request.program, "C:\\Windows\\system32\\cmd.exe");
      // The request's folder is built as folder plus "..", and is expected here already resolved
      // to the parent.
      EXPECT_EQ(request.folder, fixtures::NativePath("/l/Programs"));
      EXPECT_EQ(request.commandLine,
                deleteLaterCommand(fixtures::NativePath("/l/Programs/Morvanta Helper")));
    }
    // Compares count and order together; the checks inside the loop would pass unnoticed if
    // nothing had been started.
    EXPECT_EQ(flags, c.flags) << c.failStarts;
  }
  fixtures::FakeProcesses processes;
  deleteLater(processes, "", "/l/Programs/Morvanta Helper");  // no system folder: no cmd.exe
  EXPECT_TRUE(processes.started.empty());
}

// "Morvanta Helper2" begins with the folder's text, but the next character is "2" and not a
// separator, so it is outside. The folder itself is not inside itself, as nothing follows the
// prefix. An empty executable is what RemoveAppWith passes when the path cannot be read, and it
// counts as outside.
TEST(RunsInside, ComparesLowerCasedPathsWithASeparatorAfterTheFolder) {
  struct Case {
    std::string executable, folder;
    bool inside;
  } cases[] = {
      {"/l/Programs/Morvanta Helper/Morvanta Helper.exe", "/l/Programs/Morvanta Helper", true},
      {"/L/PROGRAMS/MORVANTA HELPER/x.exe", "/l/Programs/Morvanta Helper", true},
      {"/l/Programs/Morvanta Helper2/x.exe", "/l/Programs/Morvanta Helper", false},
      {"/l/Programs/Morvanta Helper", "/l/Programs/Morvanta Helper", false},
      {"", "/l/Programs/Morvanta Helper", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunsInside(fixtures::NativePath(c.executable), fixtures::NativePath(c.folder)),
              c.inside)
        << c.executable;
}

TEST(RemoveFolder, DeletesOrGivesUpAfterItsTries) {
  fixtures::TempFolder root;
  const std::string folder = platform::JoinPath({root.path(), "Programs", "Morvanta Helper"});
  std::filesystem::create_directories(fixtures::PathOf(platform::JoinPath({folder, "sub"})));
  fixtures::WriteFile(platform::JoinPath({folder, "sub", "a"}), "x");
  // Counts the pauses in place of the default 250 ms sleep, which would add 19 x 250 ms = 4.75 s
  // to the failing case below.
  int pauses = 0;
  removeFolder(folder, 20, [&] { ++pauses; });
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(folder)));
  removeFolder(folder, 20, [&] { ++pauses; });  // already gone: deleted
  EXPECT_EQ(pauses, 0);
#ifndef _WIN32
  // A path under a file can never be deleted: every try fails, with a pause between tries. (On
  // Windows such a path counts as missing; windows_install_win_test.cpp holds a file open instead.)
  const std::string file = root.write("file", fixtures::Text("x"));
  removeFolder(platform::JoinPath({file, "below"}), 20, [&] { ++pauses; });
  // Tries 0 to 18 are each followed by a pause; try 19 is the last and returns without one.
  EXPECT_EQ(pauses, 19);
#endif
}

// A PC with the program installed and running. Members are initialised in the order declared, and
// each of local, env and places reads the ones before it, so they must not be reordered.
struct Installed {
  fixtures::TempFolder root;
  std::string local = platform::JoinPath({root.path(), "Local"});
  catalogue::Env env{fixtures::kBuildOS, root.path(), {{"LOCALAPPDATA", local}}};
  Places places = *PlacesOf(env, local);
  FakeRegistry registry;
  fixtures::FakeProcesses processes;
  std::vector<std::string> events;  // what removal did that the test sees, in order
  Context record;

  Installed() {
    record.Env = env;
    std::filesystem::create_directories(fixtures::PathOf(places.installDir));
    std::filesystem::create_directories(fixtures::PathOf(places.dataDir));
    fixtures::WriteFile(places.program, "program");
    fixtures::WriteFile(places.pidFile, "61\n");
    fixtures::WriteFile(platform::JoinPath({places.dataDir, "helper.log"}), "log");
    // Two values under the run key, so that deleting the whole key instead of one value would
    // show.
    registry.add(RegistryRoot::CurrentUser, std::string(kRunKey),
                 {{{"Other", {}}, {"Morvanta Helper", {}}}});
    registry.add(RegistryRoot::CurrentUser, std::string(kUninstallKey), {});
    // The same number as in the pid file, running the installed program: this is the process
    // removal is expected to stop.
    processes.table[61] = {places.program};
  }
  RemovalSeams seams() {
    // The registry and processes go in as references and the last callback keeps this, so the
    // fixture must outlive the seams. The empty pause is a real function on purpose: a null one
    // would make removeFolder sleep.
    return {registry,
            processes,
            "C:\\Windows\\system32",
            [] {},
            [](std::string_view key) { return std::string(1, '<').append(key).append(1, '>'); },
            [this](const std::string& text) {
              events.push_back("tell " + text +
                               (exists(places.installDir) ? " (folder there)" : " (folder gone)"));
            }};
  }
  static bool exists(const std::string& path) {
    return std::filesystem::exists(fixtures::PathOf(path));
  }
};

// The running executable is not set to the installed program, so removeFolder deletes the install
// folder directly, before the message, and no delayed command is started.
TEST(RemoveApp, FromOutsideDeletesEverythingBeforeTheBox) {
  Installed pc;
  RemoveAppWith(pc.record, pc.places, pc.seams());
  auto run = pc.registry.keyAt(RegistryRoot::CurrentUser, std::string(kRunKey));
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->values.size(), 1u) << "only the other program's value stays";
  EXPECT_FALSE(pc.registry.keyAt(RegistryRoot::CurrentUser, std::string(kUninstallKey)));
  EXPECT_EQ(pc.processes.terminated, std::vector<uint32_t>{61});
  EXPECT_FALSE(Installed::exists(pc.places.dataDir));
  EXPECT_EQ(pc.events, std::vector<std::string>{"tell <removed> (folder gone)"});
  EXPECT_TRUE(pc.processes.started.empty());
}

TEST(RemoveApp, FromTheInstalledProgramLeavesItsFolderToTheDelayedCommandAfterTheBox) {
  for (bool quiet : {false, true}) {
    Installed pc;
    pc.record.Quiet = quiet;
    pc.processes.executable = pc.places.program;
    auto seams = pc.seams();
    // Notes how many processes had been started when the message appears. Zero means the delayed
    // command comes afterwards; started earlier, its 30 passes of about a second could run out
    // while the box is still open.
    seams.tell = [&](const std::string& text) {
      pc.events.push_back("tell " + text + " after " + std::to_string(pc.processes.started.size()) +
                          " starts");
    };
    RemoveAppWith(pc.record, pc.places, seams);
    EXPECT_FALSE(Installed::exists(pc.places.dataDir));
    EXPECT_TRUE(Installed::exists(pc.places.installDir));  // still in use by this process
    // Quiet drops the message only; the delayed command is expected in both rounds.
    EXPECT_EQ(pc.events, quiet ? std::vector<std::string>{}
                               : std::vector<std::string>{"tell <removed> after 0 starts"});
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(pc.processes.started.size(), 1u);
    EXPECT_EQ(pc.processes.started[0].commandLine, deleteLaterCommand(pc.places.installDir));
  }
}

TEST(RemoveApp, NeverInstalledOrWithoutAPlaceFindsNothingToDoAndStillTells) {
  fixtures::TempFolder root;
  FakeRegistry registry;
  fixtures::FakeProcesses processes;
  std::vector<std::string> told;
  RemovalSeams seams{registry,
                     processes,
                     "C:\\Windows\\system32",
                     [] {},
                     [](std::string_view key) { return std::string(key); },
                     [&](const std::string& text) { told.push_back(text); }};
  Context record;
  const std::string local = platform::JoinPath({root.path(), "Local"});
  RemoveAppWith(record, PlacesOf({}, local), seams);
  // No absolute local application data folder: nothing on disk is touched.
  fixtures::WriteFile(platform::JoinPath({root.path(), "keep"}), "x");
  // Without places the file steps and the stopping are skipped, while the registry steps and the
  // message still run.
  RemoveAppWith(record, std::nullopt, seams);
  EXPECT_TRUE(std::filesystem::exists(fixtures::PathOf(platform::JoinPath({root.path(), "keep"}))));
  EXPECT_EQ(told, (std::vector<std::string>{"removed", "removed"}));
  // The registry started empty, so trying to delete the login value and the uninstall key must
  // leave no write behind.
  EXPECT_TRUE(registry.writes().empty());
  EXPECT_TRUE(processes.terminated.empty());
  EXPECT_TRUE(processes.started.empty());
}

}  // namespace
}  // namespace desktop
