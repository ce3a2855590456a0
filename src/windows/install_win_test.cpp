// Installation and removal on the real registry, processes, files and cmd.exe of a Wine prefix.
// Each test works in a profile of its own (a temporary local and roaming application data
// folder, set inside this process, since Wine sets those variables itself at start) and leaves
// no Run value, Uninstall key or process behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fixtures/files.h"
#include "fixtures/run_program.h"
#include "fixtures/sfnt_builder.h"
#include "platform/file_writes.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/small_files.h"
#include "platform/text.h"
#include "windows/install.h"
#include "windows/removal.h"

namespace windows {
namespace {

using platform::RegistryRoot;

// The real processes, but this program's executable is the one the test says it is (the
// "download" copy, or the installed program), and the login item is recorded, not started: it
// would serve on the program's own ports, which tests leave to real users.
class ProcessesAs : public platform::Processes {
 public:
  std::string executable;
  mutable std::vector<platform::StartRequest> loginItems;
  std::expected<std::string, std::string> ExecutablePath() const override { return executable; }
  uint32_t CurrentId() const override { return platform::SystemProcesses().CurrentId(); }
  std::expected<void, std::string> StartHidden(const platform::StartRequest& r) const override {
    if (r.commandLine.ends_with(" --serve")) {
      loginItems.push_back(r);
      return {};
    }
    return platform::SystemProcesses().StartHidden(r);
  }
  std::unique_ptr<platform::OtherProcess> Open(uint32_t id) const override {
    return platform::SystemProcesses().Open(id);
  }
};

// A process this test started and ends however the test goes.
struct Child {
  PROCESS_INFORMATION info{};
  bool ok = false;
  Child(const std::string& program, const std::string& commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring line = platform::Wide(commandLine);
    ok = CreateProcessW(platform::Wide(program).c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
  }
  ~Child() {
    if (!ok) return;
    TerminateProcess(info.hProcess, 0);
    WaitForSingleObject(info.hProcess, 5000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  bool running() const { return ok && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT; }
};

std::optional<std::wstring> text(const std::string& key, const wchar_t* name) {
  wchar_t buffer[2048];
  DWORD bytes = sizeof buffer, type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, platform::Wide(key).c_str(), name, RRF_RT_ANY, &type, buffer,
                   &bytes) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  return std::wstring(buffer);
}

std::optional<DWORD> number(const std::string& key, const wchar_t* name) {
  DWORD value = 0, bytes = sizeof value, type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, platform::Wide(key).c_str(), name, RRF_RT_ANY, &type, &value,
                   &bytes) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return std::nullopt;
  return value;
}

bool keyExists(const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, platform::Wide(key).c_str(), 0, KEY_READ, &handle) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(handle);
  return true;
}

// A program that runs until it is ended and opens no window of its own under Wine's test runs.
std::string notepad() {
  return platform::JoinWindows({*platform::SystemFolder(), "notepad.exe"});
}

bool exists(const std::string& path) {
  return std::filesystem::exists(fixtures::PathOf(path));
}

struct Profile {
  fixtures::TempFolder root;
  std::string local = platform::JoinPath({root.path(), "Local"});
  std::string roaming = platform::JoinPath({root.path(), "Roaming"});
  catalogue::Env env{catalogue::OS::Windows, root.path(), {{"LOCALAPPDATA", local}, {"APPDATA", roaming}}};
  Places places = *placesOf(env, local);
  std::string download = platform::JoinPath({root.path(), "Downloads", "Morvanta Helper.exe"});
  app::app record;
  ProcessesAs processes;
  std::vector<std::string> told;

  Profile() {
    SetEnvironmentVariableW(L"LOCALAPPDATA", platform::Wide(local).c_str());
    SetEnvironmentVariableW(L"APPDATA", platform::Wide(roaming).c_str());
    record.site = "https://morvanta.com";
    record.env = env;
    record.data = places.dataDir;
    record.quiet = true;
    std::filesystem::create_directories(fixtures::PathOf(download).parent_path());
    std::filesystem::copy_file(fixtures::PathOf(fixtures::ProgramPath()),
                               fixtures::PathOf(download));
    processes.executable = download;
  }
  ~Profile() {
    // Whatever the test did, the login item and the Uninstall entry go.
    processes.executable = download;
    removeAppWith(record, places, seams());
  }
  RemovalSeams seams() {
    return {
        platform::SystemRegistry(),
        processes,
        platform::SystemFolder().value_or(""),
        nullptr,
        [](std::string_view key) { return std::string(key); },
        [this](const std::string& t) {
          told.push_back(t + (exists(places.installDir) ? " (folder there)" : " (folder gone)"));
        }};
  }
  SetUpResult setUp() { return setUpWith(record, places, {platform::SystemRegistry(), processes}); }
};

TEST(InstallUnderWine, FromADownloadCopiesRegistersEveryValueAndAgainFromTheInstallFolder) {
  Profile profile;
  const Places& p = profile.places;
  SetUpResult result = profile.setUp();
  ASSERT_TRUE(result.started) << result.error.value_or("");
  EXPECT_TRUE(fixtures::ContentsOf(p.program) == fixtures::ContentsOf(profile.download));
  EXPECT_FALSE(exists(p.program + ".new"));

  const std::wstring program = platform::Wide(p.program);
  const std::string run(runKey), entry(uninstallKey);
  EXPECT_EQ(text(run, L"Morvanta Helper"), L"\"" + program + L"\" --serve");
  EXPECT_EQ(text(entry, L"DisplayName"), L"Morvanta Helper");
  EXPECT_EQ(text(entry, L"Publisher"), L"Morvanta");
  EXPECT_EQ(text(entry, L"DisplayVersion"), platform::Wide(app::version));
  EXPECT_EQ(text(entry, L"DisplayIcon"), program + L",0");
  EXPECT_EQ(text(entry, L"InstallLocation"), platform::Wide(p.installDir));
  EXPECT_EQ(text(entry, L"UninstallString"), L"\"" + program + L"\" --uninstall");
  EXPECT_EQ(text(entry, L"QuietUninstallString"), L"\"" + program + L"\" --uninstall --quiet");
  EXPECT_EQ(text(entry, L"URLInfoAbout"), L"https://morvanta.com");
  EXPECT_EQ(number(entry, L"NoModify"), 1u);
  EXPECT_EQ(number(entry, L"NoRepair"), 1u);
  EXPECT_EQ(number(entry, L"EstimatedSize"),
            std::filesystem::file_size(fixtures::PathOf(p.program)) / 1024);
  ASSERT_EQ(profile.processes.loginItems.size(), 1u);
  EXPECT_EQ(profile.processes.loginItems[0],
            (platform::StartRequest{p.program, "\"" + p.program + "\" --serve", "", 0x208}));

  // Started again from the install folder (its path in other letter case): nothing is copied,
  // and a login item that was taken away comes back.
  auto written = std::filesystem::last_write_time(fixtures::PathOf(p.program));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, platform::Wide(run).c_str(), 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  RegDeleteValueW(key, L"Morvanta Helper");
  RegCloseKey(key);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  profile.processes.executable = platform::LowerCase(p.program);
  result = profile.setUp();
  EXPECT_TRUE(result.started) << result.error.value_or("");
  EXPECT_EQ(std::filesystem::last_write_time(fixtures::PathOf(p.program)), written);
  EXPECT_FALSE(exists(p.program + ".new"));
  EXPECT_EQ(text(run, L"Morvanta Helper"), L"\"" + program + L"\" --serve");
}

TEST(InstallUnderWine, StopsOnlyTheProcessThatRunsTheNamedProgram) {
  Profile profile;
  const Places& p = profile.places;
  auto cmd = platform::JoinWindows({*platform::SystemFolder(), "cmd.exe"});
  Child other(cmd, "cmd.exe /c ping -n 60 127.0.0.1 >nul");
  ASSERT_TRUE(other.running());
  std::filesystem::create_directories(fixtures::PathOf(p.dataDir));
  fixtures::WriteFile(p.pidFile, std::to_string(other.info.dwProcessId) + "\r\n");
  stopRunning(profile.processes, p);
  EXPECT_TRUE(other.running()) << "a pid file naming another program leaves it alone";
  stopProcess(profile.processes, p.pidFile, "CMD.EXE");
  EXPECT_FALSE(other.running());
}

// The copy's last step fails: the installed program runs (a copy that was not stopped), so the
// rename over it is refused after the whole ".new" was written.
TEST(InstallUnderWine, ACopyThatFailsAtTheEndLeavesTheOldProgramAndNoPartialFile) {
  Profile profile;
  const Places& p = profile.places;
  std::filesystem::create_directories(fixtures::PathOf(p.installDir));
  std::filesystem::copy_file(fixtures::PathOf(notepad()), fixtures::PathOf(p.program));
  Child running(p.program, "\"" + p.program + "\"");
  ASSERT_TRUE(running.running());
  auto before = std::filesystem::file_size(fixtures::PathOf(p.program));
  auto copied = copyFile(profile.download, p.program);
  EXPECT_FALSE(copied);
  EXPECT_EQ(std::filesystem::file_size(fixtures::PathOf(p.program)), before);
  EXPECT_FALSE(exists(p.program + ".new"));
  // And set-up, which stops only what the pid file names, fails with that error.
  SetUpResult result = profile.setUp();
  EXPECT_FALSE(result.started);
  EXPECT_TRUE(result.error && !result.error->empty());
}

TEST(RemoveUnderWine, FromOutsideStopsTheLoginItemAndDeletesEverythingBeforeTheBox) {
  Profile profile;
  const Places& p = profile.places;
  ASSERT_TRUE(registerProgram(platform::SystemRegistry(), profile.record.site, p.program));
  // An installed copy that runs and keeps its folder busy: another program under the installed
  // program's name, started from there.
  std::filesystem::create_directories(fixtures::PathOf(p.installDir));
  std::filesystem::copy_file(fixtures::PathOf(notepad()), fixtures::PathOf(p.program));
  Child loginItem(p.program, "\"" + p.program + "\"");
  ASSERT_TRUE(loginItem.running());
  std::filesystem::create_directories(fixtures::PathOf(p.dataDir));
  fixtures::WriteFile(p.pidFile, std::to_string(loginItem.info.dwProcessId));
  fixtures::WriteFile(platform::JoinPath({p.dataDir, "helper.log"}), "log");

  profile.record.quiet = false;
  removeAppWith(profile.record, p, profile.seams());
  EXPECT_FALSE(loginItem.running());
  EXPECT_EQ(text(std::string(runKey), L"Morvanta Helper"), std::nullopt);
  EXPECT_FALSE(keyExists(std::string(uninstallKey)));
  EXPECT_FALSE(exists(p.dataDir));
  EXPECT_EQ(profile.told, std::vector<std::string>{"removed (folder gone)"});
}

TEST(RemoveUnderWine, FromTheInstalledProgramTheDelayedCommandDeletesTheFolder) {
  Profile profile;
  const Places& p = profile.places;
  ASSERT_TRUE(profile.setUp().started);
  profile.processes.executable = p.program;
  removeAppWith(profile.record, p, profile.seams());
  EXPECT_TRUE(profile.told.empty());  // quiet
  EXPECT_FALSE(keyExists(std::string(uninstallKey)));
  // cmd.exe tries once a second for about 30 seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (exists(p.installDir) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(exists(p.installDir));
}

TEST(RemoveUnderWine, NeverInstalledFindsNothingAndStillTells) {
  Profile profile;
  profile.record.quiet = false;
  removeAppWith(profile.record, profile.places, profile.seams());
  EXPECT_EQ(profile.told, std::vector<std::string>{"removed (folder gone)"});
  EXPECT_FALSE(keyExists(std::string(uninstallKey)));
}

TEST(RemoveUnderWine, RemoveFolderGivesUpWhileAFileStaysLocked) {
  fixtures::TempFolder root;
  const std::string folder = platform::JoinPath({root.path(), "Morvanta Helper"});
  std::filesystem::create_directories(fixtures::PathOf(folder));
  const std::string file = platform::JoinPath({folder, "busy.dll"});
  fixtures::WriteFile(file, "x");
  HANDLE busy = CreateFileW(platform::Wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(busy, INVALID_HANDLE_VALUE);
  int pauses = 0;
  removeFolder(folder, 20, [&] { ++pauses; });
  EXPECT_EQ(pauses, 19);
  EXPECT_TRUE(exists(file));
  CloseHandle(busy);
  removeFolder(folder, 20, [&] { ++pauses; });
  EXPECT_FALSE(exists(folder));
}

}  // namespace
}  // namespace windows
