// fontconfig's font list, the file names of its configuration's font sets, made in a child
// process started with posix_spawn (a fork of a process with threads could copy a lock held by
// another thread). Every fontconfig object is owned by a unique_ptr with its destroy function;
// the pipe's ends and the child are owned by objects that close, kill and reap on every path out.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/descriptor_posix.h"
#include "platform/fontconfig.h"

extern char** environ;

namespace platform {
namespace {

struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};

// The most the parent reads from a child: far above any real collection's list (50,000 files
// of 200 bytes are 10 MB), so that a child gone wrong cannot fill the parent's memory.
constexpr size_t kMaxListing = size_t{64} << 20;

// Set in the child's environment. A child that finds it set already is an executable whose main
// did not answer the listing argument and ran on as a whole program: it must not start
// another child, which would do the same again, and so on without end.
constexpr const char* kChildMarker = "MORVANTA_HELPER_FONTCONFIG_CHILD=1";

// How long a killed child is waited for before another thread is left to reap it: a process
// blocked in the kernel (a stalled network mount) dies only when the call returns.
constexpr std::chrono::milliseconds kReapWait{1000};

// A started child, killed and reaped when it goes unless it was reaped before.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    if (waitUntil(std::chrono::steady_clock::now() + kReapWait)) return;
    try {
      std::thread([pid = pid_] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the child stays a zombie until this process ends.
    }
  }

  // The child's wait status once it has ended, if it ends by end; the child is reaped then.
  std::optional<int> waitUntil(std::chrono::steady_clock::time_point end) {
    for (;;) {
      int status = 0;
      const pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        pid_ = -1;
        return status;
      }
      if (got < 0 && errno != EINTR) {
        pid_ = -1;  // not ours to wait for any more (SIGCHLD ignored elsewhere)
        return std::nullopt;
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  pid_t pid_;
};

class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
  bool ok_;
};

// Starts program with the listing argument, its standard output on a new pipe whose reading end
// goes to out. The child gets no other descriptor of ours (no listening socket, no log), a
// standard input of /dev/null, and the default signal mask and actions rather than those of
// the thread that starts it.
std::optional<pid_t> startChild(const std::string& program, Descriptor& out) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  Descriptor reading(ends[0]), writing(ends[1]);
  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) return std::nullopt;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) ||
      ::posix_spawn_file_actions_adddup2(actions.get(), writing.get(), STDOUT_FILENO) ||
      ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) ||
      ::posix_spawnattr_setsigmask(attributes.get(), &none) ||
      ::posix_spawnattr_setsigdefault(attributes.get(), &all) ||
      ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF))
    return std::nullopt;
  std::string argument(kFontconfigListArgument);
  char* argv[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
  std::vector<char*> environment;
  for (char** variable = environ; variable && *variable; ++variable)
    environment.push_back(*variable);
  environment.push_back(const_cast<char*>(kChildMarker));
  environment.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv,
                    environment.data()) != 0)
    return std::nullopt;
  // The parent keeps only the reading end, so the pipe ends when the child does.
  writing.reset();
  out.reset(reading.release());
  return pid;
}

}  // namespace

namespace {

using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

// A configuration of our own, loaded afresh, so that fonts installed since the last scan are
// seen; fontconfig's caches keep this cheap.
Config loadedConfig() {
  return Config(FcInitLoadConfigAndFonts());
}

// The configuration's own font sets, read in place: the files FcFontList would give for an
// empty pattern (the configuration's accept and reject rules are applied as the sets are
// loaded), without the copy of every pattern that FcFontList makes, which at 50,000 files
// costs five times the loading itself.
std::vector<std::string> filesOf(FcConfig* config) {
  std::vector<std::string> files;
  if (!config) return files;
  for (FcSetName which : {FcSetSystem, FcSetApplication}) {
    const FcFontSet* fonts = FcConfigGetFonts(config, which);
    if (!fonts) continue;
    files.reserve(files.size() + static_cast<size_t>(fonts->nfont));
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8* file = nullptr;
      // A collection has one pattern per face, all with the same file.
      if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
        files.emplace_back(reinterpret_cast<const char*>(file));
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

}  // namespace

std::vector<std::string> FontconfigFilesHere() {
  return filesOf(loadedConfig().get());
}

int PrintFontconfigFiles() {
  // The process ends right after the list (main's _Exit): freeing the configuration (0.2 ms at
  // 1,000 files, 1.3 at 50,000) would only keep the waiting scan from its end of file.
  FcConfig* config = loadedConfig().release();
  std::string output;
  try {
    for (const std::string& file : filesOf(config)) {
      output += file;
      output += '\0';
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  std::string_view left = output;
  while (!left.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, left.data(), left.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    left.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::optional<std::vector<std::string>> FontconfigFilesFrom(const std::string& program,
                                                            std::chrono::milliseconds deadline) {
  using std::chrono::steady_clock;
  const steady_clock::time_point end = steady_clock::now() + deadline;
  const std::string_view marker(kChildMarker);
  const std::string name(marker.substr(0, marker.find('=')));
  if (std::getenv(name.c_str())) return std::nullopt;
  Descriptor out;
  const std::optional<pid_t> pid = startChild(program, out);
  if (!pid) return std::nullopt;
  Child child(*pid);
  std::string output;
  try {
    char buffer[1 << 16];
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{out.get(), POLLIN, 0};
      const int polled =
          ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), 60000)));
      if (polled < 0 && errno != EINTR) return std::nullopt;
      if (polled <= 0) continue;
      const ssize_t n = ::read(out.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return std::nullopt;
      }
      if (n == 0) break;
      if (output.size() + static_cast<size_t>(n) > kMaxListing) return std::nullopt;
      output.append(buffer, static_cast<size_t>(n));
    }
    // The whole list is in; the child ends right after it, and said whether it wrote it all.
    const std::optional<int> status = child.waitUntil(end);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return FilesOfListing(output);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

namespace {

using Listing = std::future<std::vector<std::string>>;

// fontconfig's list, made by a thread of this process from now on; none when no thread could be
// had.
std::optional<Listing> listingInThisProcess() {
  // Shared with the thread, which may outlive every wait for it.
  auto answer = std::make_shared<std::promise<std::vector<std::string>>>();
  Listing files = answer->get_future();
  try {
    std::thread([answer] {
      // The configuration goes after the waiter has its files: its freeing is not the scan's
      // to wait for.
      const Config config = loadedConfig();
      try {
        answer->set_value(filesOf(config.get()));
      } catch (...) {
        answer->set_exception(std::current_exception());
      }
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return files;
}

std::optional<std::vector<std::string>> waitFor(Listing& files,
                                                std::chrono::milliseconds deadline) {
  if (files.wait_for(deadline) != std::future_status::ready) return std::nullopt;
  try {
    return files.get();
  } catch (...) {
    return std::nullopt;
  }
}

// The listing BeginFontconfigListing began, until a FontconfigFiles call takes it.
std::mutex begunMu;
std::optional<Listing> begun;

std::optional<Listing> takeBegun() {
  std::lock_guard lock(begunMu);
  std::optional<Listing> taken = std::move(begun);
  begun.reset();
  return taken;
}

}  // namespace

std::optional<std::vector<std::string>> FontconfigFilesInThisProcess(
    std::chrono::milliseconds deadline) {
  std::optional<Listing> files = listingInThisProcess();
  if (!files) return std::nullopt;
  return waitFor(*files, deadline);
}

void BeginFontconfigListing() {
  std::lock_guard lock(begunMu);
  if (!begun) begun = listingInThisProcess();
}

std::optional<std::vector<std::string>> FontconfigFiles(std::chrono::milliseconds deadline) {
  if (std::optional<Listing> files = takeBegun()) {
    (void)TakeFontconfigInThisProcess();  // this call is the marked one, if one was
    return waitFor(*files, deadline);
  }
  if (TakeFontconfigInThisProcess()) return FontconfigFilesInThisProcess(deadline);
  return FontconfigFilesFrom("/proc/self/exe", deadline);
}

}  // namespace platform
