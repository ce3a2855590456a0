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
// and prints min / median / max in milliseconds. Every list answer must be the same bytes as the
// first scan's: the program stops with an error otherwise.
//
//   start_rounds ROUNDS HELPER.exe FLOOR.exe WORLD...
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    if (connect(c.s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) break;
    closesocket(c.s);
    c.s = INVALID_SOCKET;
    if (nowMs() > deadline) fail("the helper never listened on " + std::to_string(port));
    Sleep(1);
  }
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

struct World {
  fs::path root;
  fs::path data() const { return root / "local" / "Morvanta Helper"; }
  fs::path catalogue() const { return data() / "fonts.catalogue"; }
  fs::path answer() const { return data() / "fonts.answer"; }
  fs::path kept(const fs::path& file) const { return root / (file.filename().string() + ".kept"); }

  // This world's variables, for every program started from now on.
  void enter() const {
    SetEnvironmentVariableW(L"LOCALAPPDATA", (root / "local").wstring().c_str());
    SetEnvironmentVariableW(L"APPDATA", (root / "roaming").wstring().c_str());
  }

  // Puts the kept saved files in the data folder, or removes them.
  void savedFiles(bool catalogue, bool answer) const {
    std::error_code ignored;
    fs::create_directories(data(), ignored);
    for (auto [file, present] :
         {std::pair{this->catalogue(), catalogue}, {this->answer(), answer}}) {
      fs::remove(file, ignored);
      if (present && !fs::copy_file(kept(file), file, ignored))
        fail("cannot copy " + kept(file).string());
    }
  }
};

class Rounds {
 public:
  Rounds(std::wstring helper, std::wstring floor)
      : helper_(std::move(helper)), floor_(std::move(floor)) {}

  // Milliseconds from the helper's start to the end of its first list answer; the answer's
  // body is checked against the first scan's.
  double serve(const World& world, std::string* body = nullptr) {
    const uint16_t port = nextPort_++;
    const double t0 = nowMs();
    Child helper(L"\"" + helper_ + L"\" --serve --port " + std::to_wstring(port));
    const std::string answer = fetchList(port, 600000);
    const double took = nowMs() - t0;
    const std::string got = bodyOf(answer);
    if (body) {
      *body = got;
    } else if (got != expected_[world.root.string()]) {
      fail("a list answer differs from the first scan's in " + world.root.string());
    }
    return took;
  }

  double floor(const std::wstring& mode) {
    const double t0 = nowMs();
    Child floor(L"\"" + floor_ + L"\" " + mode);
    const std::optional<DWORD> code = floor.wait(600000);
    const double took = nowMs() - t0;
    if (code != DWORD{0}) fail("the floor program failed");
    return took;
  }

  // The first run of a world, which writes the saved files to keep.
  void prepare(const World& world) {
    world.enter();
    world.savedFiles(false, false);
    const uint16_t port = nextPort_++;
    {
      Child helper(L"\"" + helper_ + L"\" --serve --port " + std::to_wstring(port));
      expected_[world.root.string()] = bodyOf(fetchList(port, 600000));
      const double deadline = nowMs() + 120000;
      while (!(fs::exists(world.catalogue()) && fs::exists(world.answer()))) {
        if (nowMs() > deadline) fail("no saved files were written in " + world.root.string());
        Sleep(10);
      }
    }  // stopped: its writes are over
    for (const fs::path& file : {world.catalogue(), world.answer()}) {
      std::error_code ignored;
      fs::remove(world.kept(file), ignored);
      if (!fs::copy_file(file, world.kept(file), ignored)) fail("cannot keep " + file.string());
    }
    std::fflush(stdout);
    Child count(L"\"" + floor_ + L"\" count", true);
    count.wait(600000);
  }

 private:
  std::wstring helper_, floor_;
  uint16_t nextPort_ = 41000;
  std::map<std::string, std::string> expected_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: start_rounds ROUNDS HELPER.exe FLOOR.exe WORLD...\n");
    return 2;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) fail("no winsock");
  const int rounds = std::max(1, _wtoi(argv[1]));
  Rounds measure(argv[2], argv[3]);
  std::vector<World> worlds;
  for (int i = 4; i < argc; ++i) worlds.push_back({fs::path(argv[i])});
  for (const World& world : worlds) {
    std::printf("%s:\n", world.root.string().c_str());
    std::fflush(stdout);
    measure.prepare(world);
    std::printf("  saved catalogue %llu bytes, saved answer %llu bytes\n",
                static_cast<unsigned long long>(fs::file_size(world.kept(world.catalogue()))),
                static_cast<unsigned long long>(fs::file_size(world.kept(world.answer()))));
    std::fflush(stdout);
  }

  const std::vector<std::string> names = {"first", "catalogue", "saved", "enumerate",
                                          "stat",  "stamps",    "none"};
  std::map<std::pair<size_t, std::string>, std::vector<double>> times;
  for (int r = 0; r < rounds; ++r) {
    for (size_t w = 0; w < worlds.size(); ++w) {
      const World& world = worlds[w];
      world.enter();
      for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[(k + static_cast<size_t>(r)) % names.size()];
        double took = 0;
        if (name == "first") {
          world.savedFiles(false, false);
          took = measure.serve(world);
        } else if (name == "catalogue") {
          world.savedFiles(true, false);
          took = measure.serve(world);
        } else if (name == "saved") {
          world.savedFiles(true, true);
          took = measure.serve(world);
        } else {
          took = measure.floor(wide(name));
        }
        times[{w, name}].push_back(took);
      }
    }
  }
  std::printf("\n%d interleaved rounds, ms (min / median / max)\n", rounds);
  for (size_t w = 0; w < worlds.size(); ++w) {
    std::printf("%s\n", worlds[w].root.string().c_str());
    for (const std::string& name : names)
      std::printf("  %-10s %s\n", name.c_str(), spread(times[{w, name}]).c_str());
  }
  WSACleanup();
  return 0;
}
