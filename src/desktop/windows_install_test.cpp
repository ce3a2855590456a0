/*
 * These tests work on real files in a temporary folder, while the registry and the processes are
 * fakes that record what was asked of them, so the suite also builds and runs on systems other
 * than Windows. The rules for paths come first, then the single steps (registering, copying,
 * stopping a process, clearing away the older helper), and last the whole set-up that joins them.
 * Profile supplies the folders, the context and the captured log to the tests that need files.
 * Where copying or set-up is made to fail, the tests also check what is left behind.
 */
#include "desktop/windows_install.h"
#include "desktop/copy_over.h"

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
using platform::RegistryType;
using platform::RegistryValue;

// A user's profile in a temporary folder: the local application data folder and the places in
// it, and the context of a start whose log lines are kept in memory.
struct Profile {
  // Members are initialised in the order they stand here: local needs root, env needs both, and
  // places needs env and local. Moving one up would make it read a member that does not exist yet.
  fixtures::TempFolder root;
  std::string local = platform::JoinPath({root.path(), "Local"});
  catalogue::Env env{
      fixtures::kBuildOS,
      root.path(),
      {{"LOCALAPPDATA", local}, {"APPDATA", platform::JoinPath({root.path(), "Roaming"})}}};
  // The optional is dereferenced unchecked, which holds because local lies under the temporary
  // folder and so is absolute.
  Places places = *PlacesOf(env, local);
  std::string lines;
  Context record;

  Profile() {
    record.Site = "https://morvanta.com";
    record.Env = env;
    // The lambda keeps a pointer to this Profile. A copied or moved Profile would still append to
    // the first one's lines, so a test uses it where it was made.
    record.Log = [this](std::string_view line) { lines.append(line).append(1, '\n'); };
  }
  std::string logged() const { return lines; }
  // Makes the parent folders first, so a test can name a path below folders that do not exist yet.
  void put(const std::string& path, const std::string& contents) const {
    std::filesystem::create_directories(fixtures::PathOf(path).parent_path());
    fixtures::WriteFile(path, contents);
  }
  // Asks about the entry itself and does not follow a link, so a leftover symbolic link counts as
  // existing whatever it points to.
  static bool exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(fixtures::PathOf(path)));
  }
};

TEST(Places, FollowTheLocalApplicationDataFolderAndRefuseARelativeOne) {
  catalogue::Env env{fixtures::kBuildOS,
                     fixtures::NativePath("/home/zoe"),
                     {{"APPDATA", fixtures::NativePath("/home/zoe/Roaming")}}};
  // The trailing slash is deliberate: the expected paths below have a single separator after
  // Local.
  auto places = PlacesOf(env, fixtures::NativePath("/home/zoe/Local/"));
  ASSERT_TRUE(places.has_value());
  EXPECT_EQ(places->dataDir, fixtures::NativePath("/home/zoe/Local/Morvanta Helper"));
  EXPECT_EQ(places->pidFile, fixtures::NativePath("/home/zoe/Local/Morvanta Helper/helper.pid"));
  EXPECT_EQ(places->installDir, fixtures::NativePath("/home/zoe/Local/Programs/Morvanta Helper"));
  EXPECT_EQ(places->program,
            fixtures::NativePath("/home/zoe/Local/Programs/Morvanta Helper/Morvanta Helper.exe"));
  EXPECT_EQ(places->oldScript,
            fixtures::NativePath("/home/zoe/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/"
                                 "Morvanta helper.vbs"));
  EXPECT_EQ(places->oldPidFile, fixtures::NativePath("/home/zoe/Local/Morvanta/helper/helper.pid"));
  EXPECT_EQ(places->oldLog, fixtures::NativePath("/home/zoe/Local/Morvanta/helper.log"));
  // Without APPDATA the roaming folder is the home folder's.
  env.Vars.clear();
  // Only the roaming folder depends on the variables, so any absolute local folder will do here.
  EXPECT_EQ(PlacesOf(env, fixtures::NativePath("/l"))->oldScript,
            fixtures::NativePath(
                "/home/zoe/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/"
                "Morvanta helper.vbs"));
  // Neither LOCALAPPDATA nor a home folder: the path would be the working folder's.
  EXPECT_FALSE(PlacesOf(env, fixtures::NativePath("AppData/Local")).has_value());
  EXPECT_FALSE(PlacesOf(env, "").has_value());
#ifdef _WIN32
  // Rooted on no drive, or on a drive's working folder: relative all the same.
  EXPECT_FALSE(PlacesOf(env, "\\Users\\zoe").has_value());
  EXPECT_FALSE(PlacesOf(env, "C:Users\\zoe").has_value());
  // A network share is a full path, although it names no drive.
  EXPECT_TRUE(PlacesOf(env, "\\\\server\\share\\zoe").has_value());
#endif
}

// The letter case ignored here includes letters beyond ASCII: Ë has to equal ë. A fold of A to Z
// alone would fail the first check.
TEST(SamePath, CleansAndIgnoresLetterCase) {
  EXPECT_TRUE(SamePath(fixtures::NativePath("/Users/ZOË/./Programs//x.exe"),
                       fixtures::NativePath("/users/zoë/Programs/x.EXE")));
  // The ".." takes away the folder before it, so /a/b/../x.exe becomes /a/x.exe. The test creates
  // none of these files.
  EXPECT_TRUE(SamePath(fixtures::NativePath("/a/b/../x.exe"), fixtures::NativePath("/a/x.exe")));
  // One path being the beginning of the other is not enough. The ".new" file beside a program is a
  // different file.
  EXPECT_FALSE(SamePath(fixtures::NativePath("/a/x.exe"), fixtures::NativePath("/a/x.exe.new")));
}

TEST(Register, WritesTheLoginItemAndAllElevenValues) {
  Profile profile;
  const std::string program = profile.places.program;
  profile.put(program, "");
  // Sets the length without writing nine million bytes. 8789 * 1024 is 8,999,936, which leaves 64
  // bytes over, so a size rounded up would give 8790 and fail below.
  std::filesystem::resize_file(fixtures::PathOf(program), 9'000'000);
  FakeRegistry registry;
  ASSERT_TRUE(registerProgram(registry, "https://morvanta.com", program));

  auto run = registry.keyAt(RegistryRoot::CurrentUser, std::string(kRunKey));
  ASSERT_TRUE(run.has_value());
  // Compares the whole list, so a second value under the Run key would fail too. The quotes in the
  // command line matter because the program's name contains a space.
  EXPECT_EQ(run->values,
            (std::vector<FakeRegistry::Entry>{
                {"Morvanta Helper", {RegistryType::String, "\"" + program + "\" --serve"}}}));
  auto entry = registry.keyAt(RegistryRoot::CurrentUser, std::string(kUninstallKey));
  ASSERT_TRUE(entry.has_value());
  // The field that a type does not use is set to empty or 0, since the comparison below covers the
  // whole RegistryValue.
  auto text = [](std::string s) { return RegistryValue{RegistryType::String, std::move(s), 0}; };
  auto number = [](uint32_t n) { return RegistryValue{RegistryType::Number, "", n}; };
  std::map<std::string, RegistryValue> got;
  // Collected in a map so that the order in which the values were written does not matter.
  for (const auto& e : entry->values) got[e.name] = e.value;
  std::map<std::string, RegistryValue> want = {
      {"DisplayName", text("Morvanta Helper")},
      {"Publisher", text("Morvanta")},
      {"DisplayVersion", text(std::string(kVersion))},
      {"DisplayIcon", text(program + ",0")},
      {"InstallLocation", text(profile.places.installDir)},
      {"UninstallString", text("\"" + program + "\" --uninstall")},
      {"QuietUninstallString", text("\"" + program + "\" --uninstall --quiet")},
      {"URLInfoAbout", text("https://morvanta.com")},
      {"NoModify", number(1)},
      {"NoRepair", number(1)},
      {"EstimatedSize", number(8789)},  // 9,000,000 / 1024, rounded down
  };
  // Comparing whole maps finds a missing, a wrong and an extra value alike.
  EXPECT_EQ(got, want);
}

TEST(Register, FailsOnlyForTheRunValueOrTheUninstallKey) {
  const std::string program = "/nowhere/Morvanta Helper.exe";  // its size cannot be read
  // With no failValue the key as a whole fails, otherwise only the value of that name. A Run value
  // that fails is an error, since without it nothing starts at sign-in; a single Uninstall value
  // may be lost.
  struct Case {
    const char* name;
    std::string failKey;
    std::optional<std::string> failValue;
    bool ok;
  } cases[] = {
      {"Run key", std::string(kRunKey), std::nullopt, false},
      {"Run value", std::string(kRunKey), "Morvanta Helper", false},
      {"Uninstall key", std::string(kUninstallKey), std::nullopt, false},
      {"one Uninstall value", std::string(kUninstallKey), "DisplayIcon", true},
  };
  for (const auto& c : cases) {
    FakeRegistry registry;
    registry.failOn(RegistryRoot::CurrentUser, c.failKey, c.failValue);
    EXPECT_EQ(registerProgram(registry, "https://morvanta.com", program).has_value(), c.ok)
        << c.name;
    // The failing rows end here: what they leave in the registry is not checked.
    if (!c.ok) continue;
    auto entry = registry.keyAt(RegistryRoot::CurrentUser, std::string(kUninstallKey));
    ASSERT_TRUE(entry.has_value());
    // Eleven values less two: DisplayIcon was refused, and EstimatedSize is left out because the
    // program's size cannot be read.
    EXPECT_EQ(entry->values.size(), 9u) << "all but DisplayIcon and EstimatedSize";
  }
}

TEST(CopyFile, ReplacesTheTargetWholeOrLeavesIt) {
  Profile profile;
  const std::string source = platform::JoinPath({profile.root.path(), "Downloads", "new.exe"});
  const std::string target = profile.places.program;
  profile.put(source, std::string(200'000, 'n'));

  // A first copy makes the folders.
  ASSERT_TRUE(CopyOver(source, target));
  EXPECT_EQ(fixtures::ContentsOf(target), std::string(200'000, 'n'));
  EXPECT_FALSE(Profile::exists(target + ".new"));

  // Gives the target contents unlike the source's, so the checks after each failed copy can tell
  // an untouched program from a replaced one.
  fixtures::WriteFile(target, "old program");
#ifndef _WIN32
  // A copy that breaks off half-way (the disk fills up) leaves the old program and no ".new".
  // (The Windows build's own case, a read that fails half-way, is in windows_install_win_test.cpp.)
  std::filesystem::create_symlink("/dev/full", fixtures::PathOf(target + ".new"));
  // The copy is written to the ".new" name first, which the link leads to /dev/full, where writes
  // fail as on a full disk. The target must not be touched before the new file is complete.
  auto failed = CopyOver(source, target);
  EXPECT_FALSE(failed);
  EXPECT_EQ(fixtures::ContentsOf(target), "old program");
  // Holds only if the link itself was removed, since exists does not follow it.
  EXPECT_FALSE(Profile::exists(target + ".new"));
#endif

  // A source that cannot be read changes nothing.
  EXPECT_FALSE(CopyOver(source + ".missing", target));
  EXPECT_EQ(fixtures::ContentsOf(target), "old program");
  EXPECT_FALSE(Profile::exists(target + ".new"));
}

TEST(StopProcess, StopsOnlyTheNamedProgramFromAValidPidFile) {
  Profile profile;
  const std::string pidFile = profile.places.pidFile;
  // The row beyond 32 bits is 4294967296 + 77: a number cut to its low 32 bits would come out as
  // 77 and stop the wrong process. The rows 78 to 80 and 4242 are well-formed ids, refused for
  // what the process table says about them.
  struct Case {
    const char* name;
    // An optional, because a missing file and an empty one are separate rows.
    std::optional<std::string> contents;  // none: no pid file
    bool stopped;
  } cases[] = {
      {"the number", "77", true},
      {"followed by a line break", "77\r\n", true},
      {"with spaces and a sign", "  +77 \t", true},
      {"no pid file", std::nullopt, false},
      {"not a number", "seventy-seven", false},
      {"a number and more", "77 78", false},
      {"negative", "-77", false},
      {"beyond 32 bits", "4294967373", false},
      {"an ended process", "78", false},
      {"another program", "79", false},
      {"its path cannot be asked", "80", false},
      {"this process", "4242", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    // Takes away the file of the row before, or the row without a pid file would read the old
    // number.
    std::filesystem::remove(fixtures::PathOf(pidFile));
    if (c.contents) profile.put(pidFile, *c.contents);
    fixtures::FakeProcesses processes;
    // Another folder and all capitals: only the file name counts, and its letter case does not. Id
    // 78 is left out of the table, which makes it an ended process.
    processes.table[77] = {"C:\\USERS\\ZOE\\PROGRAMS\\MORVANTA HELPER\\MORVANTA HELPER.EXE"};
    processes.table[79] = {"C:\\Windows\\System32\\notepad.exe"};
    processes.table[80] = {std::nullopt};
    // This entry carries the right program name, so only the check for the process's own id keeps
    // it from being stopped.
    processes.table[4242] = {"C:\\Downloads\\Morvanta Helper.exe"};
    stopProcess(processes, pidFile, "Morvanta Helper.exe");
    // Compares the full list of ended ids, so stopping a wrong process fails a row as surely as
    // stopping none.
    EXPECT_EQ(processes.terminated, c.stopped ? std::vector<uint32_t>{77} : std::vector<uint32_t>{})
        << c.name;
    if (c.stopped) {
      // Windows does not let a program file be replaced while it runs, so stopping includes one
      // wait for the process to end.
      EXPECT_EQ(processes.waits, std::vector<uint32_t>{5000}) << c.name;
    }
  }
}

TEST(RemoveCLIService, ActsOnlyWhenTheStartUpScriptIsThere) {
  Profile profile;
  const Places& p = profile.places;
  profile.put(platform::JoinPath({p.oldFolder, "index.js"}), "x");
  profile.put(p.oldPidFile, "55\n");
  profile.put(p.oldLog, "log");
  fixtures::FakeProcesses processes;
  // The older helper runs under Node, so its pid file leads to node.exe and not to this app's
  // program.
  processes.table[55] = {"C:\\Program Files\\nodejs\\node.exe"};

  // Without the script nothing is looked at, removed or logged.
  removeCLIService(processes, p, profile.record.Log);
  EXPECT_TRUE(Profile::exists(p.oldFolder));
  EXPECT_TRUE(processes.terminated.empty());
  EXPECT_EQ(profile.logged(), "");

  // The script is the only thing that changes between the two calls, so its presence alone
  // decides. The text in it is never run here.
  profile.put(p.oldScript, "CreateObject(\"WScript.Shell\").Run ...");
  removeCLIService(processes, p, profile.record.Log);
  EXPECT_FALSE(Profile::exists(p.oldScript));
  // The folder still holds index.js, so it has to be removed with its contents.
  EXPECT_FALSE(Profile::exists(p.oldFolder));
  EXPECT_FALSE(Profile::exists(p.oldLog));
  EXPECT_EQ(processes.terminated, std::vector<uint32_t>{55});
  EXPECT_NE(profile.logged().find("Took away the command line's background helper (npx morvanta "
                                  "connect --install): this app does its work now.\n"),
            std::string::npos);
}

TEST(SetUp, FromADownloadStopsTheOldCopyCopiesRegistersAndStartsTheLoginItem) {
  Profile profile;
  const Places& p = profile.places;
  const std::string download = platform::JoinPath({profile.root.path(), "Downloads", "M.exe"});
  profile.put(download, "new program");
  profile.put(p.program, "old program");
  profile.put(p.pidFile, "91");
  fixtures::FakeProcesses processes;
  processes.executable = download;
  // The process table and the pid file must agree: id 91 is stopped only because its path ends in
  // the installed program's name.
  processes.table[91] = {p.program};
  FakeRegistry registry;

  SetUpResult result = SetUpWith(profile.record, p, {registry, processes});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.error, std::nullopt);
  EXPECT_EQ(processes.terminated, std::vector<uint32_t>{91});
  EXPECT_EQ(fixtures::ContentsOf(p.program), "new program");
  EXPECT_TRUE(registry.keyAt(RegistryRoot::CurrentUser, std::string(kUninstallKey)));
  // An ASSERT, because the next check reads the first element.
  ASSERT_EQ(processes.started.size(), 1u);
  // The login item is started at once with the same command line as the Run value, without waiting
  // for the next sign-in.
  EXPECT_EQ(processes.started[0],
            (platform::StartRequest{p.program, "\"" + p.program + "\" --serve", "", 0x208}));
  EXPECT_NE(
      profile.logged().find("Installed in " + p.installDir + ": it starts at each sign-in.\n"),
      std::string::npos);
}

// Set-up must recognise that it is running from its own target, or it would copy a file over
// itself. The 19 characters cut from the path are "Morvanta Helper.exe", put back in capitals.
TEST(SetUp, FromTheInstallFolderCopiesAndStopsNothingButRegistersAgain) {
  Profile profile;
  const Places& p = profile.places;
  profile.put(p.program, "installed");
  profile.put(p.pidFile, "91");
  fixtures::FakeProcesses processes;
  // The same path in other letter case, as Windows may report it, is still the install folder.
  processes.executable = p.program.substr(0, p.program.size() - 19) + "MORVANTA HELPER.EXE";
  // A live process that would qualify for stopping, so the empty list of ended ids below shows
  // that set-up did not try.
  processes.table[91] = {p.program};
  FakeRegistry registry;
  // The Run key exists but is empty, as after a user has taken the login item away.
  registry.add(RegistryRoot::CurrentUser, std::string(kRunKey), {});

  SetUpResult result = SetUpWith(profile.record, p, {registry, processes});
  EXPECT_TRUE(result.started) << result.error.value_or("");
  EXPECT_TRUE(processes.terminated.empty());
  EXPECT_EQ(fixtures::ContentsOf(p.program), "installed");
  EXPECT_FALSE(Profile::exists(p.program + ".new"));
  auto run = registry.keyAt(RegistryRoot::CurrentUser, std::string(kRunKey));
  // The size is read only if the key was found. One value means that the login item was put back.
  ASSERT_TRUE(run && run->values.size() == 1);
  EXPECT_EQ(processes.started.size(), 1u);
}

// Each row breaks a single step, and the steps before it keep their effect: nothing is rolled
// back.
TEST(SetUp, FailsWithTheUnderlyingErrorAndKeepsWhatWasDone) {
  struct Case {
    const char* name;
    bool noPlaces, noExecutable, missingSource, failRun, failStart;
    bool registered;  // whether the Run value was written
  } cases[] = {
      {"no local application data folder", true, false, false, false, false, false},
      {"no executable path", false, true, false, false, false, false},
      {"copy fails", false, false, true, false, false, false},
      {"Run value fails", false, false, false, true, false, false},
      {"login item does not start", false, false, false, false, true, true},
  };
  for (const auto& c : cases) {
    Profile profile;
    const std::string download = platform::JoinPath({profile.root.path(), "M.exe"});
    // In the row where copying fails, the executable's path is known but no file is there.
    if (!c.missingSource) profile.put(download, "program");
    fixtures::FakeProcesses processes;
    processes.executable = c.noExecutable ? std::nullopt : std::optional(download);
    processes.failStarts = c.failStart ? 1 : 0;
    FakeRegistry registry;
    if (c.failRun) registry.failOn(RegistryRoot::CurrentUser, std::string(kRunKey));
    std::optional<Places> places;
    if (!c.noPlaces) places = profile.places;
    SetUpResult result = SetUpWith(profile.record, places, {registry, processes});
    EXPECT_FALSE(result.started) << c.name;
    EXPECT_TRUE(result.error.has_value() && !result.error->empty()) << c.name;
    // Only the last row gets past registering. Its Run key stays although the start failed.
    EXPECT_EQ(registry.keyAt(RegistryRoot::CurrentUser, std::string(kRunKey)).has_value(),
              c.registered)
        << c.name;
    // The line about a finished installation must not be logged unless the login item was started
    // too.
    EXPECT_EQ(profile.logged().find("Installed in"), std::string::npos) << c.name;
    if (c.noPlaces) {
      // Without places, set-up must give up before its first registry write, to any key.
      EXPECT_TRUE(registry.writes().empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace desktop
