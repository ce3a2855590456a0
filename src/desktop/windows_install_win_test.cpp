// Installation and removal on the real registry, processes, files and cmd.exe of a Wine prefix,
// and the program itself started as a user starts it. Each test works in a profile of its own (a
// temporary local and roaming application data folder, set inside this process, since Wine sets
// those variables itself at start, and inherited by the programs it starts) and leaves no Run
// value, Uninstall key or process behind.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "desktop/copy_over.h"
#include "desktop/dialog_test_texts_win.h"
#include "desktop/messages.h"
#include "desktop/messages_win.h"
#include "desktop/windows_install.h"
#include "desktop/windows_removal.h"
#include "fixtures/files.h"
#include "fixtures/run_program.h"
#include "fixtures/sfnt_builder.h"
#include "platform/file_writes.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/small_files.h"
#include "platform/text.h"
#include "service/probe.h"

namespace desktop {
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
  // Whether it ended within ms, with exit code 0.
  bool endsWell(DWORD ms) const {
    DWORD code = 1;
    return ok && WaitForSingleObject(info.hProcess, ms) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(info.hProcess, &code) && code == 0;
  }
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

// The login item and all eleven values of the Uninstall entry, read back as Windows gives them.
void expectRegistered(const Places& p, const std::string& site) {
  const std::wstring program = platform::Wide(p.program);
  const std::string run(kRunKey), entry(kUninstallKey);
  EXPECT_EQ(text(run, L"Morvanta Helper"), L"\"" + program + L"\" --serve");
  EXPECT_EQ(text(entry, L"DisplayName"), L"Morvanta Helper");
  EXPECT_EQ(text(entry, L"Publisher"), L"Morvanta");
  EXPECT_EQ(text(entry, L"DisplayVersion"), platform::Wide(kVersion));
  EXPECT_EQ(text(entry, L"DisplayIcon"), program + L",0");
  EXPECT_EQ(text(entry, L"InstallLocation"), platform::Wide(p.installDir));
  EXPECT_EQ(text(entry, L"UninstallString"), L"\"" + program + L"\" --uninstall");
  EXPECT_EQ(text(entry, L"QuietUninstallString"), L"\"" + program + L"\" --uninstall --quiet");
  EXPECT_EQ(text(entry, L"URLInfoAbout"), platform::Wide(site));
  EXPECT_EQ(number(entry, L"NoModify"), 1u);
  EXPECT_EQ(number(entry, L"NoRepair"), 1u);
  EXPECT_EQ(number(entry, L"EstimatedSize"),
            std::filesystem::file_size(fixtures::PathOf(p.program)) / 1024);
}

struct Profile {
  fixtures::TempFolder root;
  std::string local = platform::JoinPath({root.path(), "Local"});
  std::string roaming = platform::JoinPath({root.path(), "Roaming"});
  catalogue::Env env{
      catalogue::OS::Windows, root.path(), {{"LOCALAPPDATA", local}, {"APPDATA", roaming}}};
  Places places = *PlacesOf(env, local);
  std::string download = platform::JoinPath({root.path(), "Downloads", "Morvanta Helper.exe"});
  Context record;
  ProcessesAs processes;
  std::vector<std::string> told;

  Profile() {
    SetEnvironmentVariableW(L"LOCALAPPDATA", platform::Wide(local).c_str());
    SetEnvironmentVariableW(L"APPDATA", platform::Wide(roaming).c_str());
    record.Site = "https://morvanta.com";
    record.Env = env;
    record.Quiet = true;
    std::filesystem::create_directories(fixtures::PathOf(download).parent_path());
    std::filesystem::copy_file(fixtures::PathOf(fixtures::ProgramPath()),
                               fixtures::PathOf(download));
    processes.executable = download;
  }
  ~Profile() {
    // Whatever the test did, the login item and the Uninstall entry go.
    processes.executable = download;
    RemoveAppWith(record, places, seams());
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
  SetUpResult setUp() { return SetUpWith(record, places, {platform::SystemRegistry(), processes}); }
};

TEST(InstallUnderWine, FromADownloadCopiesRegistersEveryValueAndAgainFromTheInstallFolder) {
  Profile profile;
  const Places& p = profile.places;
  SetUpResult result = profile.setUp();
  ASSERT_TRUE(result.started) << result.error.value_or("");
  EXPECT_TRUE(fixtures::ContentsOf(p.program) == fixtures::ContentsOf(profile.download));
  EXPECT_FALSE(exists(p.program + ".new"));

  expectRegistered(p, profile.record.Site);
  const std::wstring program = platform::Wide(p.program);
  const std::string run(kRunKey);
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
  auto copied = CopyOver(profile.download, p.program);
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
  ASSERT_TRUE(registerProgram(platform::SystemRegistry(), profile.record.Site, p.program));
  // An installed copy that runs and keeps its folder busy: another program under the installed
  // program's name, started from there.
  std::filesystem::create_directories(fixtures::PathOf(p.installDir));
  std::filesystem::copy_file(fixtures::PathOf(notepad()), fixtures::PathOf(p.program));
  Child loginItem(p.program, "\"" + p.program + "\"");
  ASSERT_TRUE(loginItem.running());
  std::filesystem::create_directories(fixtures::PathOf(p.dataDir));
  fixtures::WriteFile(p.pidFile, std::to_string(loginItem.info.dwProcessId));
  fixtures::WriteFile(platform::JoinPath({p.dataDir, "helper.log"}), "log");

  profile.record.Quiet = false;
  RemoveAppWith(profile.record, p, profile.seams());
  EXPECT_FALSE(loginItem.running());
  EXPECT_EQ(text(std::string(kRunKey), L"Morvanta Helper"), std::nullopt);
  EXPECT_FALSE(keyExists(std::string(kUninstallKey)));
  EXPECT_FALSE(exists(p.dataDir));
  EXPECT_EQ(profile.told, std::vector<std::string>{"removed (folder gone)"});
}

TEST(RemoveUnderWine, FromTheInstalledProgramTheDelayedCommandDeletesTheFolder) {
  Profile profile;
  const Places& p = profile.places;
  ASSERT_TRUE(profile.setUp().started);
  profile.processes.executable = p.program;
  RemoveAppWith(profile.record, p, profile.seams());
  EXPECT_TRUE(profile.told.empty());  // quiet
  EXPECT_FALSE(keyExists(std::string(kUninstallKey)));
  // cmd.exe tries once a second for about 30 seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (exists(p.installDir) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(exists(p.installDir));
}

TEST(RemoveUnderWine, NeverInstalledFindsNothingAndStillTells) {
  Profile profile;
  profile.record.Quiet = false;
  RemoveAppWith(profile.record, profile.places, profile.seams());
  EXPECT_EQ(profile.told, std::vector<std::string>{"removed (folder gone)"});
  EXPECT_FALSE(keyExists(std::string(kUninstallKey)));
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

// The program itself, started as a user starts it: by hand from a download, again while it runs,
// and from Windows' list of programs. Its login item serves on the program's own ports, so these
// run only in a network of their own, under Xvfb, with the prefix's browser recording the pages
// it is asked to open (scripts/dialog-tests.sh sets MH_PRIVATE_NETWORK and MH_OPENED_PAGES).

std::string variable(const wchar_t* name) {
  wchar_t buffer[1024];
  DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
  return n == 0 || n >= 1024 ? std::string() : platform::Narrow(std::wstring_view(buffer, n));
}

std::string inQuotes(const std::string& path) {
  return "\"" + path + "\"";
}

class StartByHandUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (variable(L"MH_PRIVATE_NETWORK") != "1" || variable(L"MH_OPENED_PAGES").empty())
      GTEST_SKIP() << "the program's own ports: run by scripts/dialog-tests.sh in a network of "
                      "its own";
    opened_ = variable(L"MH_OPENED_PAGES");
    std::filesystem::remove(fixtures::PathOf(opened_));
  }

  // The pages the browser was asked to open since the last call, one a line; the record is
  // taken away with them. A page is recorded only after the program that opened it has ended:
  // rundll32 and winebrowser, each a Wine process of its own, come between, and on a busy
  // machine they take seconds. So this waits up to 30 s for the expected number of pages, then
  // until nothing more arrives for quiet, which is where an extra page shows; a page that came
  // later still would be counted against the next call, never lost.
  std::string pagesOpened(size_t expected,
                          std::chrono::milliseconds quiet = std::chrono::milliseconds(1500)) {
    const auto read = [&] { return platform::ReadSmallFile(opened_, 1 << 16).value_or(""); };
    const auto lines = [](const std::string& text) {
      return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    std::string seen = read();
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         lines(seen) < expected && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      seen = read();
    }
    for (auto deadline = std::chrono::steady_clock::now() + quiet;
         std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string now = read();
      if (now != seen) {
        seen = now;
        deadline = std::chrono::steady_clock::now() + quiet;
      }
    }
    // Moved aside before it is read, so a page written meanwhile is in what is returned or in a
    // new record, not removed unread.
    const std::string taken = opened_ + ".taken";
    std::error_code error;
    std::filesystem::rename(fixtures::PathOf(opened_), fixtures::PathOf(taken), error);
    if (error) return seen;
    std::string all = platform::ReadSmallFile(taken, 1 << 16).value_or("");
    std::filesystem::remove(fixtures::PathOf(taken), error);
    return all;
  }

  // Starts the download copy by hand and waits for it to end: installed, the login item
  // answering, the Fonts page opened. Returns the login item's process id (from the pid file).
  uint32_t installByHand(Profile& profile) {
    Child start(profile.download, inQuotes(profile.download));
    EXPECT_TRUE(start.endsWell(40000)) << "the start by hand did not end by itself";
    auto pid = platform::ReadSmallFile(profile.places.pidFile);
    return pid ? static_cast<uint32_t>(std::strtoul(pid->c_str(), nullptr, 10)) : 0;
  }

  const std::string fontsPage_ = std::string(MH_DEFAULT_ORIGIN_0) + "/app/fonts/";
  std::string opened_;
};

// The visible window of process pid titled "Morvanta Helper", waiting up to ms for it.
HWND windowOf(DWORD pid, int ms = 10000) {
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
       std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    struct Search {
      DWORD pid;
      HWND found = nullptr;
    } search{pid};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t title[64] = {};
          GetWindowTextW(window, title, 64);
          if (owner == s->pid && IsWindowVisible(window) &&
              std::wstring(title) == L"Morvanta Helper") {
            s->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
  }
  return nullptr;
}

bool gone(HWND window, int ms = 5000) {
  for (int waited = 0; IsWindow(window) && waited < ms; waited += 25) Sleep(25);
  return !IsWindow(window);
}

// A handle to wait on process id, or null.
struct Waitable {
  HANDLE handle;
  explicit Waitable(uint32_t id) : handle(OpenProcess(SYNCHRONIZE, FALSE, id)) {}
  ~Waitable() {
    if (handle) CloseHandle(handle);
  }
  bool ends(DWORD ms) const { return handle && WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; }
};

TEST_F(StartByHandUnderWine, FromADownloadInstallsServesAndOpensTheFontsPage) {
  Profile profile;
  const Places& p = profile.places;
  const uint32_t loginItem = installByHand(profile);
  EXPECT_TRUE(fixtures::ContentsOf(p.program) == fixtures::ContentsOf(profile.download));
  expectRegistered(p, std::string(MH_DEFAULT_ORIGIN_0));

  // Windows' list of installed programs shows it.
  fixtures::TempFolder out;
  const std::string list = platform::JoinPath({out.path(), "list.txt"});
  const std::string system = *platform::SystemFolder();
  // cmd.exe takes away the outer quotes of what follows /c.
  Child lister(platform::JoinWindows({system, "cmd.exe"}),
               "cmd.exe /c \"" + inQuotes(platform::JoinWindows({system, "uninstaller.exe"})) +
                   " --list >" + inQuotes(list) + "\"");
  EXPECT_TRUE(lister.endsWell(20000));
  EXPECT_NE(fixtures::ContentsOf(list).find("|||Morvanta Helper"), std::string::npos)
      << fixtures::ContentsOf(list);

  // The installed copy serves as the login item, and the start by hand opened the Fonts page.
  auto hello = service::Running({36687, 36688, 36689}, std::chrono::milliseconds(2000));
  ASSERT_TRUE(hello.has_value());
  EXPECT_EQ(hello->App, "morvanta-helper");
  EXPECT_EQ(hello->Version, kVersion);
  EXPECT_TRUE(hello->Background);
  auto process = platform::SystemProcesses().Open(loginItem);
  ASSERT_TRUE(process);
  EXPECT_TRUE(SamePath(process->ImagePath().value_or(""), p.program)) << *process->ImagePath();
  EXPECT_EQ(pagesOpened(1), fontsPage_ + "\n");
}

TEST_F(StartByHandUnderWine, UninstallFromTheInstalledCopyTakesEverythingAway) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "--uninstall --quiet" : "--uninstall");
    Profile profile;
    const Places& p = profile.places;
    Waitable loginItem(installByHand(profile));
    ASSERT_TRUE(loginItem.handle);
    pagesOpened(1, std::chrono::milliseconds(0));
    Child removal(p.program,
                  inQuotes(p.program) + (quiet ? " --uninstall --quiet" : " --uninstall"));
    if (quiet) {
      // Nobody presses anything: the program ends by itself, and no window of it ever shows.
      bool shown = false;
      while (removal.running() && !shown) shown = windowOf(removal.info.dwProcessId, 25) != nullptr;
      EXPECT_FALSE(shown) << "a box showed";
    } else {
      HWND box = windowOf(removal.info.dwProcessId);
      ASSERT_TRUE(box) << "no box";
      EXPECT_NE(TextsOf(box).find(desktop::words("removed")), std::string::npos) << TextsOf(box);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    ASSERT_TRUE(removal.endsWell(15000));
    EXPECT_TRUE(loginItem.ends(5000)) << "the login item still runs";
    EXPECT_EQ(text(std::string(kRunKey), L"Morvanta Helper"), std::nullopt);
    EXPECT_FALSE(keyExists(std::string(kUninstallKey)));
    EXPECT_FALSE(exists(p.dataDir));
    // The delayed command deletes the install folder once the program has ended.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (exists(p.installDir) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(exists(p.installDir));
    EXPECT_EQ(pagesOpened(0), "");
  }
}

TEST_F(StartByHandUnderWine, AgainWhileItRunsTheRunningDialogAndEachWayOut) {
  Profile profile;
  const Places& p = profile.places;
  Waitable loginItem(installByHand(profile));
  ASSERT_TRUE(loginItem.handle);
  pagesOpened(1);
  // In this order: the last takes the program away.
  const struct {
    const char* name;
    std::vector<int> presses;  // button ids, in the running dialog, the confirmation, the box
    bool opens, removes;
  } cases[] = {
      {"open the Fonts page", {100}, true, false},
      {"close", {IDCLOSE}, false, false},
      {"remove, then cancel", {101, IDCANCEL}, false, false},
      {"remove", {101, 100, IDOK}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Child again(profile.download, inQuotes(profile.download));
    for (size_t i = 0; i < c.presses.size(); ++i) {
      HWND window = windowOf(again.info.dwProcessId);
      ASSERT_TRUE(window) << "window " << i << " did not show";
      std::string texts = TextsOf(window);
      const char* expected = i == 0 ? "running" : i == 1 ? "removeAsk" : "removed";
      EXPECT_NE(texts.find(desktop::words(expected)), std::string::npos) << texts;
      // Removed from a copy outside the install folder: everything is gone before the box.
      if (c.presses[i] == IDOK) {
        EXPECT_FALSE(exists(p.installDir) || exists(p.dataDir));
      }
      if (c.presses[i] == IDOK)
        PostMessageW(window, WM_COMMAND, IDOK, 0);
      else
        SendMessageW(window, TDM_CLICK_BUTTON, c.presses[i], 0);
      ASSERT_TRUE(gone(window)) << "window " << i << " stayed after the press";
    }
    EXPECT_TRUE(again.endsWell(10000));
    EXPECT_EQ(pagesOpened(c.opens ? 1 : 0), c.opens ? fontsPage_ + "\n" : "");
    EXPECT_EQ(loginItem.ends(0), c.removes) << "the login item";
    EXPECT_EQ(keyExists(std::string(kUninstallKey)), !c.removes);
    EXPECT_EQ(text(std::string(kRunKey), L"Morvanta Helper").has_value(), !c.removes);
    EXPECT_EQ(exists(p.installDir), !c.removes);
    EXPECT_EQ(exists(p.dataDir), !c.removes);
  }
}

}  // namespace
}  // namespace desktop
