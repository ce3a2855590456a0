// The Windows start's figures under Wine, measured from the Windows side: run by
// scripts/windows-start-bench.sh. Under Wine a program started from Linux gets the prefix's own
// LOCALAPPDATA and APPDATA, so this program sets them itself, per world, and starts everything
// it times from here, with its own clock on both ends.
//
// A world is a folder holding "local" (LOCALAPPDATA: the data folder, and the user's own font
// folder Microsoft\Windows\Fonts, where a synthetic set lies) and "roaming" (APPDATA). Per world
// it first runs the helper once without saved files and keeps the saved catalogue and the saved
// list answer it writes; then, in rounds whose order turns every round, it measures
//   first      start of `--serve` to the end of the first GET /v1/fonts answer, no saved files
//   catalogue  the same with the saved catalogue only
//   saved      the same with both saved files (the start after which nothing changed)
//   enumerate, stat, stamps, none   start_floor.exe in that mode, start to exit
// and prints min / median / max in milliseconds. Every list answer, of either build, must be the
// same bytes as the first scan's: the program stops with an error otherwise.
//
// With --base, another build (an earlier commit's) is measured in the same rounds, its serve
// and stamp measures named "base ...", each start with saved files of its own.
//
//   start_rounds ROUNDS HELPER.exe FLOOR.exe [--base HELPER.exe FLOOR.exe] WORLD...
// Winsock's headers come before <windows.h>, which would otherwise bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>
// (kept apart so that the formatter keeps the order)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double nowMs() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "start_rounds: %s\n", why.c_str());
  std::fflush(stderr);
  std::exit(1);
}

std::wstring wide(const std::string& s) {
  std::wstring out(s.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(std::max(n, 0)));
  return out;
}

// One process of ours, ended (asked, then forced) when the object goes.
class Child {
 public:
  // Detached, and without our standard handles unless it is to print: started as at sign-in,
  // not from a terminal.
  explicit Child(const std::wstring& commandLine, bool prints = false) {
    std::wstring line = commandLine;  // CreateProcessW may write into it
    STARTUPINFOW start{};
    start.cb = sizeof start;
    if (prints) {
      start.dwFlags = STARTF_USESTDHANDLES;
      start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
      start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, prints, DETACHED_PROCESS, nullptr,
                        nullptr, &start, &info_))
      fail("cannot start a program: error " + std::to_string(GetLastError()));
    CloseHandle(info_.hThread);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    stop();
    CloseHandle(info_.hProcess);
  }

  // Waits for the end; the exit code, or none after limitMs.
  std::optional<DWORD> wait(DWORD limitMs) {
    if (WaitForSingleObject(info_.hProcess, limitMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

  // Asks the helper to stop as "taskkill /pid N" does (WM_CLOSE to its top-level windows), so
  // that it ends its writes and removes its pid file; forces it after 20 s.
  void stop() {
    if (wait(0)) return;
    EnumWindows(
        [](HWND window, LPARAM self) -> BOOL {
          DWORD pid = 0;
          GetWindowThreadProcessId(window, &pid);
          if (pid == reinterpret_cast<Child*>(self)->info_.dwProcessId)
            PostMessageW(window, WM_CLOSE, 0, 0);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
    if (!wait(20000)) {
      std::fprintf(stderr, "start_rounds: the helper did not stop when asked; ended\n");
      TerminateProcess(info_.hProcess, 1);
      wait(INFINITE);
    }
  }

 private:
  PROCESS_INFORMATION info_{};
};

// A connection's socket, closed when it goes.
struct Socket {
  SOCKET s = INVALID_SOCKET;
  ~Socket() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
};

// GET /v1/fonts on port, connecting again until the helper listens (for at most limitMs); the
// whole answer as it arrived, head and body.
std::string fetchList(uint16_t port, double limitMs) {
  const double deadline = nowMs() + limitMs;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Socket c;
  for (;;) {
    c.s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (c.s == INVALID_SOCKET) fail("no socket");
    if (connect(c.s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
      // Before anyone listens, a connection whose own port the system chose equal to the port
      // asked for is a connection to itself (a simultaneous open), which no helper answers.
      sockaddr_in self{};
      int length = sizeof self;
      if (getsockname(c.s, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
          self.sin_port != to.sin_port)
        break;
    }
    closesocket(c.s);
    c.s = INVALID_SOCKET;
    if (nowMs() > deadline) fail("the helper never listened on " + std::to_string(port));
    Sleep(1);
  }
  // Every read has the whole run's deadline.
  const DWORD readLimit = static_cast<DWORD>(std::max(1.0, deadline - nowMs()));
  setsockopt(c.s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&readLimit),
             sizeof readLimit);
  const std::string request = "GET /v1/fonts HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  if (send(c.s, request.data(), static_cast<int>(request.size()), 0) !=
      static_cast<int>(request.size()))
    fail("the request was not sent");
  // One growing buffer: joining pieces into new strings would cost more than the sending.
  std::string got;
  got.resize(1 << 20);
  size_t used = 0;
  for (;;) {
    if (got.size() - used < (1 << 19)) got.resize(got.size() * 2);
    const int n = recv(c.s, got.data() + used, static_cast<int>(got.size() - used), 0);
    if (n <= 0) break;
    used += static_cast<size_t>(n);
    if (nowMs() > deadline) fail("the answer took too long");
  }
  got.resize(used);
  if (!got.starts_with("HTTP/1.1 200")) fail("not a 200 answer: " + got.substr(0, 200));
  return got;
}

std::string bodyOf(const std::string& answer) {
  const size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string spread(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  const size_t n = xs.size();
  const double median = n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
  char text[96];
  std::snprintf(text, sizeof text, "%9.1f / %9.1f / %9.1f", xs.front(), median, xs.back());
  return text;
}

// One build under measure: its helper and the floor program built against its core library.
struct Build {
  std::string label;  // "" for the build under test, "base" for the one beside it
  std::wstring helper, floor;
};

struct World {
  fs::path root;
  fs::path data() const { return root / "local" / "Morvanta Helper"; }
  fs::path catalogue() const { return data() / "fonts.catalogue"; }
  fs::path answer() const { return data() / "fonts.answer"; }
  // The saved files a build wrote here: each build's own, since the files name the build that
  // wrote them and another build ignores them.
  fs::path kept(const fs::path& file, const Build& build) const {
    return root / (file.filename().string() + ".kept" + build.label);
  }

  // This world's variables, for every program started from now on.
  void enter() const {
    SetEnvironmentVariableW(L"LOCALAPPDATA", (root / "local").wstring().c_str());
    SetEnvironmentVariableW(L"APPDATA", (root / "roaming").wstring().c_str());
  }

  // Puts build's kept saved files in the data folder, or removes them.
  void savedFiles(const Build& build, bool catalogue, bool answer) const {
    std::error_code ignored;
    fs::create_directories(data(), ignored);
    for (auto [file, present] :
         {std::pair{this->catalogue(), catalogue}, {this->answer(), answer}}) {
      fs::remove(file, ignored);
      if (present && !fs::copy_file(kept(file, build), file, ignored))
        fail("cannot copy " + kept(file, build).string());
    }
  }
};

class Rounds {
 public:
  // Milliseconds from the helper's start to the end of its first list answer; the answer's
  // body is checked against the first scan's of the first build.
  double serve(const Build& build, const World& world) {
    const uint16_t port = nextPort_++;
    const double t0 = nowMs();
    Child helper(L"\"" + build.helper + L"\" --serve --port " + std::to_wstring(port));
    const std::string answer = fetchList(port, 600000);
    const double took = nowMs() - t0;
    if (bodyOf(answer) != expected_[world.root.string()])
      fail("a list answer differs from the first scan's in " + world.root.string());
    return took;
  }

  double floor(const Build& build, const std::wstring& mode) {
    const double t0 = nowMs();
    Child floor(L"\"" + build.floor + L"\" " + mode);
    const std::optional<DWORD> code = floor.wait(600000);
    const double took = nowMs() - t0;
    if (code != DWORD{0}) fail("the floor program failed");
    return took;
  }

  // The first run of a world by build, which writes the saved files to keep.
  void prepare(const Build& build, const World& world) {
    world.enter();
    world.savedFiles(build, false, false);
    const uint16_t port = nextPort_++;
    {
      Child helper(L"\"" + build.helper + L"\" --serve --port " + std::to_wstring(port));
      const std::string body = bodyOf(fetchList(port, 600000));
      auto [expected, first] = expected_.try_emplace(world.root.string(), body);
      if (!first && expected->second != body)
        fail("the builds' first lists differ in " + world.root.string());
      const double deadline = nowMs() + 120000;
      while (!(fs::exists(world.catalogue()) && fs::exists(world.answer()))) {
        if (nowMs() > deadline) fail("no saved files were written in " + world.root.string());
        Sleep(10);
      }
    }  // stopped: its writes are over
    for (const fs::path& file : {world.catalogue(), world.answer()}) {
      std::error_code ignored;
      fs::remove(world.kept(file, build), ignored);
      if (!fs::copy_file(file, world.kept(file, build), ignored))
        fail("cannot keep " + file.string());
    }
    std::printf(
        "  %s: saved catalogue %llu bytes, saved answer %llu bytes; ",
        build.label.empty() ? "this build" : build.label.c_str(),
        static_cast<unsigned long long>(fs::file_size(world.kept(world.catalogue(), build))),
        static_cast<unsigned long long>(fs::file_size(world.kept(world.answer(), build))));
    std::fflush(stdout);
    Child count(L"\"" + build.floor + L"\" count", true);
    count.wait(600000);
  }

 private:
  // Below the system's range of ports for outgoing connections (from 32768 on Linux, 49152 on
  // Windows), so no connection of ours takes one of these as its own.
  uint16_t nextPort_ = 21000;
  std::map<std::string, std::string> expected_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: start_rounds ROUNDS HELPER.exe FLOOR.exe [--base HELPER.exe FLOOR.exe] "
                 "WORLD...\n");
    return 2;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) fail("no winsock");
  const int rounds = std::max(1, _wtoi(argv[1]));
  std::vector<Build> builds = {{"", argv[2], argv[3]}};
  int next = 4;
  if (next + 2 < argc && std::wstring_view(argv[next]) == L"--base") {
    builds.push_back({"base", argv[next + 1], argv[next + 2]});
    next += 3;
  }
  std::vector<World> worlds;
  for (int i = next; i < argc; ++i) worlds.push_back({fs::path(argv[i])});
  Rounds measure;
  for (const World& world : worlds) {
    std::printf("%s:\n", world.root.string().c_str());
    std::fflush(stdout);
    for (const Build& build : builds) measure.prepare(build, world);
  }

  // Each measure: its name, and what it runs. The floor's parts that do not stamp (the
  // enumeration, a process start) are the same code in both builds and are run once.
  struct Measure {
    std::string name;
    std::function<double(const World&)> run;
  };
  std::vector<Measure> measures;
  for (const Build& build : builds) {
    const std::string prefix = build.label.empty() ? "" : build.label + " ";
    auto serveWith = [&measure, &build](bool catalogue, bool answer) {
      return [&measure, &build, catalogue, answer](const World& world) {
        world.savedFiles(build, catalogue, answer);
        return measure.serve(build, world);
      };
    };
    measures.push_back({prefix + "first", serveWith(false, false)});
    measures.push_back({prefix + "catalogue", serveWith(true, false)});
    measures.push_back({prefix + "saved", serveWith(true, true)});
    for (const char* mode : {"stat", "stamps"})
      measures.push_back({prefix + mode, [&measure, &build, mode](const World&) {
                            return measure.floor(build, wide(mode));
                          }});
  }
  for (const char* mode : {"enumerate", "none"})
    measures.push_back({mode, [&measure, &builds, mode](const World&) {
                          return measure.floor(builds.front(), wide(mode));
                        }});

  std::map<std::pair<size_t, std::string>, std::vector<double>> times;
  for (int r = 0; r < rounds; ++r) {
    for (size_t w = 0; w < worlds.size(); ++w) {
      worlds[w].enter();
      for (size_t k = 0; k < measures.size(); ++k) {
        const Measure& m = measures[(k + static_cast<size_t>(r)) % measures.size()];
        times[{w, m.name}].push_back(m.run(worlds[w]));
      }
    }
  }
  std::printf("\n%d interleaved rounds, ms (min / median / max)\n", rounds);
  for (size_t w = 0; w < worlds.size(); ++w) {
    std::printf("%s\n", worlds[w].root.string().c_str());
    for (const Measure& m : measures)
      std::printf("  %-15s %s\n", m.name.c_str(), spread(times[{w, m.name}]).c_str());
  }
  WSACleanup();
  return 0;
}
