// --serve end to end: the built program started as the login item starts it, each run with a
// data folder and a user font of its own, talked to over real loopback HTTP, then stopped the
// way the system stops it (SIGTERM natively; under Wine taskkill's close request). What the
// program logged is read back from its log file.
//
// The end of the session (wineboot --end-session) is not run here: it also ends the prefix's
// desktop and services, and whichever test next makes a window starts them again with its own
// output pipes, which CTest then waits on for ever. The hidden window's answer to the session's
// end is tested in platform/stop_signals_win_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#endif

#include "fixtures/files.h"
#include "fixtures/record_fixtures.h"
#include "fixtures/run_program.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"
#include "service/listen.h"
#include "service/probe.h"
#include "service/server_test_client.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using service::testclient::Answer;
using service::testclient::Client;

// A real font (records are made only from complete fonts, and fontconfig lists only what
// FreeType loads), reached under Wine through its drive for the host's files.
const std::string kRealFont =
    platform::JoinPath({fixtures::InstalledFontsRoot(), "truetype", "dejavu", "DejaVuSans.ttf"});
constexpr const char* kFamily = "DejaVu Sans";
constexpr const char* kSite = "https://morvanta.com";

// A port no one listens on now: one the system handed out, closed again at once.
uint16_t freePort() {
  auto listener = service::ListenAt(0);
  EXPECT_TRUE(listener.has_value());
  return listener ? listener->Port() : 0;
}

#ifdef _WIN32
// Runs a command line of the Wine prefix's own programs and waits for it; its exit status, or
// none when it could not be started.
std::optional<DWORD> runCommand(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process))
    return std::nullopt;
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// Wine makes windows only with a display, and the hidden window is what hears taskkill and the
// session's end (scripts/test.sh gives the run a virtual display).
bool noDisplay() {
  wchar_t buf[8];
  return GetEnvironmentVariableW(L"DISPLAY", buf, 8) == 0;
}
#endif

// One program's world: a home (natively) or local application data folder (Windows) in a fresh
// temporary folder, with one user font in it that the program's scans find.
class World {
 public:
  World() : root_(platform::JoinPath({temp_.path(), "Zo\xc3\xab"})) {
    std::filesystem::create_directories(fixtures::PathOf(root_));
    fontBytes_ = fixtures::ContentsOf(kRealFont);
#ifdef _WIN32
    // The user's own Fonts folder, which the scan walks beside the registry.
    env_ = {{"LOCALAPPDATA", root_}};
    data_ = platform::JoinPath({root_, "Morvanta Helper"});
    const std::string fonts = platform::JoinPath({root_, "Microsoft", "Windows", "Fonts"});
#else
    // The one folder of a fontconfig configuration of the test's own, so the scan is small and
    // the same on every machine.
    const std::string state = platform::JoinPath({root_, "state"});
    const std::string fonts = platform::JoinPath({root_, "fonts"});
    const std::string config = platform::JoinPath({root_, "fonts.conf"});
    fixtures::WriteFile(config, "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts +
                                    "</dir><cachedir>" + root_ +
                                    "/cache</cachedir></fontconfig>\n");
    env_ = {{"HOME", root_}, {"XDG_STATE_HOME", state}, {"FONTCONFIG_FILE", config}};
    data_ = platform::JoinPath({state, "morvanta-helper"});
#endif
    fonts_ = fonts;
    std::filesystem::create_directories(fixtures::PathOf(fonts));
    fixtures::WriteFile(platform::JoinPath({fonts, "morvanta-serve-test.ttf"}), fontBytes_);
  }

  const std::map<std::string, std::string>& env() const {
    return env_;
  }
  const std::string& dataFolder() const {
    return data_;
  }
  // The folder the user font is in (natively, the one folder of the world's fontconfig).
  const std::string& fontsFolder() const {
    return fonts_;
  }
  std::string logPath() const {
    return platform::JoinPath({data_, "helper.log"});
  }
  std::string pidPath() const {
    return platform::JoinPath({data_, "helper.pid"});
  }
  std::string log() const {
    return fixtures::ContentsOf(logPath());
  }
  const std::string& fontBytes() const {
    return fontBytes_;
  }

  // The log's messages (the date and time cut off), in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);)
      out.push_back(line.size() > 20 ? line.substr(20) : line);
    return out;
  }

  // Waits until the log holds text, or program ends, or limit passes; whether it does.
  bool waitForLog(const std::string& text, fixtures::StartedProgram& program,
                  std::chrono::milliseconds limit = 90s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (log().find(text) != std::string::npos) return true;
      if (program.wait(0ms)) return log().find(text) != std::string::npos;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  fixtures::TempFolder temp_;
  std::string root_;  // a name that is not ASCII, as many users' are
  std::map<std::string, std::string> env_;
  std::string data_;
  std::string fonts_;
  std::string fontBytes_;
};

std::string listening(uint16_t port) {
  return "Listening on port " + std::to_string(port) +
         ", for pages of https://morvanta.com, https://www.morvanta.com.";
}

// A request with headers of its own (the client's get adds only Host).
std::optional<Answer> request(uint16_t port, const std::string& target, const std::string& headers,
                              const std::string& host = "") {
  Client client(port);
  if (!client.connected()) return std::nullopt;
  const std::string hostLine =
      "Host: " + (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) + "\r\n";
  if (!client.send("GET " + target + " HTTP/1.1\r\n" + hostLine + headers + "\r\n"))
    return std::nullopt;
  return client.read();
}

std::optional<Answer> fromSite(uint16_t port, const std::string& target) {
  return request(port, target, std::string("Origin: ") + kSite + "\r\n");
}

// Asks the program to stop as the system does when the user logs out or ends it.
void askToStop(const fixtures::StartedProgram& program) {
#ifdef _WIN32
  EXPECT_EQ(runCommand(L"taskkill /pid " + std::to_wstring(program.pid())), 0u);
#else
  ASSERT_EQ(::kill(static_cast<pid_t>(program.pid()), SIGTERM), 0);
#endif
}

class ServeMode : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    if (noDisplay()) GTEST_SKIP() << "Wine without a display makes no windows";
#endif
    if (!std::filesystem::exists(fixtures::PathOf(kRealFont)))
      GTEST_SKIP() << kRealFont << " is not installed";
    port_ = freePort();
    ASSERT_NE(port_, 0);
  }

  World world_;
  uint16_t port_ = 0;
};

TEST_F(ServeMode, AnswersThePagesLogsAndStops) {
  fixtures::StartedProgram program({"--serve", "--port", std::to_string(port_)}, world_.env());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(world_.waitForLog(listening(port_), program)) << world_.log();
  EXPECT_EQ(fixtures::ContentsOf(world_.pidPath()), std::to_string(program.pid()));

  const auto hello = request(port_, "/v1/hello", "");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->result_int(), 200);
  const json helloBody = json::parse(hello->body());
  EXPECT_EQ(helloBody["app"], "morvanta-helper");
  EXPECT_EQ(helloBody["kind"], "app");
  EXPECT_EQ(helloBody["version"], "0.1.3");
  EXPECT_EQ(helloBody["background"], true);
#ifdef _WIN32
  EXPECT_EQ(helloBody["os"], "windows");
#else
  EXPECT_EQ(helloBody["os"], "linux");
#endif

  // The list, as the site's pages get it.
  const auto list = fromSite(port_, "/v1/fonts");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->result_int(), 200);
  EXPECT_TRUE(list->body().starts_with(R"({"app":"morvanta-helper","version":"0.1.3",)"))
      << list->body().substr(0, 80);
  EXPECT_EQ((*list)["Access-Control-Allow-Origin"], kSite);
  EXPECT_EQ((*list)["Access-Control-Allow-Private-Network"], "true");
  EXPECT_EQ((*list)["Vary"], "Origin");
  const json body = json::parse(list->body());
  std::string id;
  size_t families = 0;
  for (const auto& f : body["families"]) {
    ++families;
    // The copy in the user's folder; under Wine the host's DejaVu files are listed too, and
    // the one of the same style is the same file.
    for (const auto& face : f["faces"])
      if (f["name"] == kFamily && face["style"] == "Book" && id.empty()) id = face["id"];
  }
  ASSERT_FALSE(id.empty()) << "the user font is not in the list";

  // Pages of other sites and requests for another host are refused.
  const auto foreign = request(port_, "/v1/fonts", "Origin: https://evil.example\r\n");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->result_int(), 403);
  const auto rebound = request(port_, "/v1/fonts", std::string("Origin: ") + kSite + "\r\n",
                               "evil.example:" + std::to_string(port_));
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->result_int(), 421);

  // Fifty records and one file of the same face, then the list once more.
  const auto first = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; ++i) {
    const auto record = fromSite(port_, "/v1/record/" + id);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->result_int(), 200) << record->body();
  }
  const auto file = fromSite(port_, "/v1/file/" + id);
  const auto handedOut = std::chrono::steady_clock::now() - first;
  ASSERT_TRUE(file);
  ASSERT_EQ(file->result_int(), 200);
  EXPECT_EQ(file->body().size(), world_.fontBytes().size());
  EXPECT_TRUE(file->body() == world_.fontBytes());  // not printed: a font file is long
  ASSERT_TRUE(fromSite(port_, "/v1/fonts"));
  ASSERT_TRUE(world_.waitForLog(
      "Handed the font file of 1 font to the page: " + std::string(kFamily), program, 20s))
      << world_.log();

  askToStop(program);
  const auto ended = program.wait(30s);
  ASSERT_TRUE(ended) << "still running after the stop";
  EXPECT_EQ(ended->status, 0);
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(world_.pidPath())));

  const std::vector<std::string> lines = world_.messages();
  ASSERT_GE(lines.size(), 3u);
  const std::regex started(
      "Started \\(version 0\\.1\\.3\\): ([0-9]+) font families \\([0-9]+ fonts\\) found, read "
      "through (fontconfig|the font folders|the font folders and the registry of Windows)\\.");
  std::smatch found;
  ASSERT_TRUE(std::regex_match(lines[0], found, started)) << lines[0];
  EXPECT_EQ(std::stoul(found[1]), families);
  EXPECT_EQ(lines[1], listening(port_));
  EXPECT_EQ(lines.back(), "Stopped.");

  const std::string listLine =
      "The page read the list of installed fonts (" + std::to_string(families) + " families).";
  int listLines = 0, recordLines = 0, recordsNamed = 0, fileLines = 0;
  const std::regex records("Handed the description of ([0-9]+) fonts? to the page: (.*)");
  for (const auto& line : lines) {
    if (line == listLine) ++listLines;
    if (std::regex_match(line, found, records)) {
      ++recordLines;
      recordsNamed += std::stoi(found[1]);
      EXPECT_TRUE(found[2].str().starts_with(kFamily)) << line;
    }
    if (line.starts_with("Handed the font file")) ++fileLines;
  }
  // One line per list answer (the refused ones are none); the fifty records come batched: a
  // window of 1.5 s gives at most one record line, so a burst shorter than that gives two at
  // most.
  EXPECT_EQ(listLines, 2);
  EXPECT_EQ(recordsNamed, 50);
  EXPECT_GE(recordLines, 1);
  EXPECT_LE(recordLines, 2 + static_cast<int>(handedOut / 1500ms)) << world_.log();
  EXPECT_EQ(fileLines, 1);
}

TEST_F(ServeMode, ASecondStartOnThePortStopsAndLeavesTheFirstAlone) {
  fixtures::StartedProgram program({"--serve", "--port", std::to_string(port_)}, world_.env());
  ASSERT_TRUE(world_.waitForLog(listening(port_), program)) << world_.log();

  const fixtures::ProgramRun second =
      fixtures::RunProgram({"--serve", "--port", std::to_string(port_)}, world_.env());
  EXPECT_EQ(second.status, 0);
  const std::vector<std::string> lines = world_.messages();
  EXPECT_EQ(lines.back(),
            "Morvanta Helper runs already (port " + std::to_string(port_) + "): this one stops.");
  // The pid file still names the one that serves, so removal can find it.
  EXPECT_EQ(fixtures::ContentsOf(world_.pidPath()), std::to_string(program.pid()));
  const auto hello = request(port_, "/v1/hello", "");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->result_int(), 200);

  askToStop(program);
  const auto ended = program.wait(30s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(world_.messages().back(), "Stopped.");
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(world_.pidPath())));
}

TEST_F(ServeMode, APidFileOfAnotherProcessIsLeftAlone) {
  fixtures::StartedProgram program({"--serve", "--port", std::to_string(port_)}, world_.env());
  ASSERT_TRUE(world_.waitForLog(listening(port_), program)) << world_.log();
  fixtures::WriteFile(world_.pidPath(), " 4000000\n");
  askToStop(program);
  const auto ended = program.wait(30s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, 0);
  EXPECT_EQ(world_.messages().back(), "Stopped.");
  EXPECT_EQ(fixtures::ContentsOf(world_.pidPath()), " 4000000\n");
}

TEST_F(ServeMode, StartsThatServeFromThisProcess) {
  const std::string port = std::to_string(port_);
  const struct {
    std::vector<std::string> args;
    std::string pages;
  } cases[] = {
      // The login item.
      {{"--serve", "--allow-origin", "http://localhost:8787/", "--port", port},
       "https://morvanta.com, https://www.morvanta.com, http://localhost:8787."},
      // (A start by hand installs itself and starts the login item on the program's own ports:
      // install_test.cpp runs it in a network of its own.)
  };
  for (const auto& c : cases) {
    const std::string shown = ::testing::PrintToString(c.args);
    World world;
    fixtures::StartedProgram program(c.args, world.env());
    ASSERT_TRUE(
        world.waitForLog("Listening on port " + port + ", for pages of " + c.pages, program))
        << shown << "\n"
        << world.log();
    askToStop(program);
    const auto ended = program.wait(30s);
    ASSERT_TRUE(ended) << shown;
    EXPECT_EQ(ended->status, 0) << shown;
    EXPECT_EQ(ended->out, "") << shown;
    EXPECT_EQ(world.messages().back(), "Stopped.") << shown;
#ifndef _WIN32
    // The log names the pages and fonts a user looked at: the folder is the user's alone.
    EXPECT_EQ(std::filesystem::status(fixtures::PathOf(world.dataFolder())).permissions(),
              std::filesystem::perms::owner_all);
#endif
  }
}

// Without an absolute folder to keep its files in, the program still serves, logs to standard
// error and writes nothing, certainly nothing under the working folder (where a relative data
// folder would land).
TEST_F(ServeMode, WithoutAnAbsoluteBaseItServesAndWritesNothing) {
#ifdef _WIN32
  const std::map<std::string, std::string> env = {{"LOCALAPPDATA", ""},
                                                  {"USERPROFILE", "mh-relative-home"}};
  const char* landed[] = {"AppData", "mh-relative-home"};
#else
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", "mh-relative-state"},
                                                  {"HOME", "mh-relative-home"}};
  const char* landed[] = {"mh-relative-state", "mh-relative-home", ".local"};
#endif
  for (const char* name : landed) ASSERT_FALSE(std::filesystem::exists(name)) << name;
  fixtures::StartedProgram program({"--serve", "--port", std::to_string(port_)}, env);
  bool answered = false;
  for (int i = 0; i < 3000 && !answered && !program.wait(0ms); ++i) {
    answered = service::HelloAt(port_, 1s).has_value();
    if (!answered) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(answered);
  // Its start line comes once the first scan is done; a list answer waits for that scan.
  ASSERT_TRUE(fromSite(port_, "/v1/fonts"));
  askToStop(program);
  const auto ended = program.wait(30s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, 0);
  // Built by appending: " " + std::string trips a false -Wrestrict in the mingw g++ 12.
  const std::string line = std::string(1, ' ').append(listening(port_)).append(1, '\n');
  EXPECT_NE(ended->err.find(line), std::string::npos) << ended->err;
  EXPECT_TRUE(ended->err.ends_with(" Stopped.\n")) << ended->err;
  for (const char* name : landed) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// A log just under 1 MiB at start is kept (only a larger one is emptied) and, at the first line
// that would take it past 1 MiB, moved whole to helper.log.1 while the program serves on in a new
// helper.log. Removal (natively; the Windows removal's own tests cover its data folder) takes
// both logs with the data folder.
TEST_F(ServeMode, MovesAFullLogAsideWhileServingAndRemovalTakesBoth) {
  std::filesystem::create_directories(fixtures::PathOf(world_.dataFolder()));
  const std::string earlier = std::string((1 << 20) - 41, 'x') + "\n";  // 1 MiB less 40 bytes
  fixtures::WriteFile(world_.logPath(), earlier);
  const std::string rolled = world_.logPath() + ".1";
  fixtures::WriteFile(rolled, "an older log\n");
  fixtures::StartedProgram program({"--serve", "--port", std::to_string(port_)}, world_.env());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(world_.waitForLog(listening(port_), program)) << world_.log().substr(0, 200);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(fromSite(port_, "/v1/fonts"));
  askToStop(program);
  const auto ended = program.wait(30s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, 0) << ended->err;
  EXPECT_EQ(ended->err, "");

  EXPECT_TRUE(fixtures::ContentsOf(rolled) == earlier) << "helper.log.1 is not the earlier log";
  const std::vector<std::string> messages = world_.messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(messages.front().starts_with("Started (version 0.1.3)")) << messages.front();
  EXPECT_EQ(messages.back(), "Stopped.");
  EXPECT_EQ(world_.log().find("xxxx"), std::string::npos);

#ifndef _WIN32
  const auto removed = fixtures::RunProgram({"--uninstall"}, world_.env());
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(world_.dataFolder())));
#endif
}

}  // namespace

#ifndef _WIN32
// The first scan asks fontconfig in the program's own process. A FIFO in the font folder blocks
// that listing in open() for ever: at fontconfig's deadline the scan walks the font folders
// instead, the first list comes from them, and the stop still ends the program at once although
// a thread of it is still blocked.
TEST_F(ServeMode, AFifoThatBlocksTheFirstListingLeavesTheStartToTheFolderWalk) {
  ASSERT_EQ(::mkfifo((world_.fontsFolder() + "/pipe.ttf").c_str(), 0600), 0);
  const auto started = std::chrono::steady_clock::now();
  fixtures::StartedProgram program({"--serve", "--port", std::to_string(port_)}, world_.env());
  ASSERT_TRUE(world_.waitForLog(listening(port_), program, 60s)) << world_.log();
  const auto listed = std::chrono::steady_clock::now() - started;
  const std::vector<std::string> lines = world_.messages();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].ends_with(" found, read through the font folders.")) << lines[0];
  EXPECT_GE(listed, 5s);  // fontconfig's deadline
  const auto list = fromSite(port_, "/v1/fonts");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->result_int(), 200);

  askToStop(program);
  const auto ended = program.wait(30s);
  ASSERT_TRUE(ended) << "still running after the stop";
  EXPECT_EQ(ended->status, 0);
}
#endif

// After its first scan the serving loop saves what it read in the data folder (off the path of
// the answer, so it may land a moment after the start line); --list reads that file, prints the
// list it prints without it, and leaves the file as it was.
TEST_F(ServeMode, SavesTheCatalogueThatListReadsWithoutWriting) {
  const std::string saved = platform::JoinPath({world_.dataFolder(), "fonts.catalogue"});
  const auto exists = [&] { return std::filesystem::exists(fixtures::PathOf(saved)); };
  fixtures::StartedProgram program({"--serve", "--port", std::to_string(port_)}, world_.env());
  ASSERT_TRUE(world_.waitForLog(listening(port_), program)) << world_.log();
  bool written = exists();
  for (int i = 0; i < 1500 && !written; ++i) {
    std::this_thread::sleep_for(20ms);
    written = exists();
  }
  askToStop(program);
  ASSERT_TRUE(program.wait(30s));
  ASSERT_TRUE(written) << "no saved catalogue in " << world_.dataFolder();

  // The site's lists from nowhere, at once, so both lists are made alike and fast.
  const std::vector<std::string> list = {"--list", "--origin", "http://127.0.0.1:1"};
  const std::string bytes = fixtures::ContentsOf(saved);
  const auto stamp = std::filesystem::last_write_time(fixtures::PathOf(saved));
  const fixtures::ProgramRun with = fixtures::RunProgram(list, world_.env());
  EXPECT_EQ(with.status, 0);
  EXPECT_TRUE(fixtures::ContentsOf(saved) == bytes);
  EXPECT_EQ(std::filesystem::last_write_time(fixtures::PathOf(saved)), stamp);
  std::filesystem::remove(fixtures::PathOf(saved));
  const fixtures::ProgramRun without = fixtures::RunProgram(list, world_.env());
  EXPECT_FALSE(exists());
  EXPECT_NE(with.out.find(kFamily), std::string::npos);
  EXPECT_EQ(with.out, without.out);
}
