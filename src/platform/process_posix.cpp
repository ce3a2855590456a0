// POSIX processes: getpid; posix_spawn(p) in a new session with the standard streams on
// /dev/null and the environment of this process; /proc for a program's path; a pidfd (Linux 5.3
// and later) for another process, so the process whose program was looked at is the one that is
// signalled and waited for, even when its id is given to another process meanwhile.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/descriptor_posix.h"
#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

// The path a /proc/<id>/exe link gives, without the " (deleted)" Linux adds once the file was
// replaced or removed.
std::optional<std::string> linkTarget(const std::string& link) {
  std::error_code ec;
  std::string target = std::filesystem::read_symlink(link, ec).string();
  if (ec || target.empty()) return std::nullopt;
  constexpr std::string_view deleted = " (deleted)";
  if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  return target;
}

// Whether the process of pidfd has ended, waiting up to waitMs for it (0: only a look).
bool endedWithin(int pidfd, int waitMs) {
  pollfd entry{pidfd, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int n = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

class SystemOtherProcess : public OtherProcess {
 public:
  SystemOtherProcess(uint32_t id, int pidfd) : id_(id), pidfd_(pidfd) {}

  std::optional<std::string> ImagePath() const override {
    auto path = linkTarget("/proc/" + std::to_string(id_) + "/exe");
    // Read after the pidfd was taken: while the process it holds still runs, the id is its own,
    // and so is the path just read.
    if (!path || endedWithin(pidfd_.get(), 0)) return std::nullopt;
    return path;
  }

  void Terminate(uint32_t waitMs) override {
    if (::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGTERM, nullptr, 0) != 0) return;
    (void)endedWithin(pidfd_.get(), static_cast<int>(std::min<uint32_t>(waitMs, 600000)));
  }

 private:
  uint32_t id_;
  Descriptor pidfd_;
};

class SystemProcessesImpl : public Processes {
 public:
  std::expected<std::string, std::string> ExecutablePath() const override {
    auto path = linkTarget("/proc/self/exe");
    if (!path) return std::unexpected(std::string("cannot read /proc/self/exe"));
    return *path;
  }

  uint32_t CurrentId() const override { return static_cast<uint32_t>(::getpid()); }

  std::expected<void, std::string> StartHidden(const StartRequest& request) const override {
    if (request.program.empty()) return std::unexpected(std::string("no program to start"));
    std::vector<char*> args;
    args.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& a : request.arguments) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0)
      return std::unexpected(std::string("cannot prepare the start"));
    if (::posix_spawnattr_init(&attributes) != 0) {
      ::posix_spawn_file_actions_destroy(&actions);
      return std::unexpected(std::string("cannot prepare the start"));
    }
    // A session of its own: the terminal's hang-up and its interrupt key do not reach it.
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    for (int fd : {0, 1, 2})
      ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    if (!request.folder.empty())
      ::posix_spawn_file_actions_addchdir_np(&actions, request.folder.c_str());
    pid_t pid = 0;
    const bool search = request.program.find('/') == std::string::npos;
    const int error =
        search ? ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ)
               : ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
      return std::unexpected("cannot start " + request.program + ": " +
                             std::generic_category().message(error));
    // Reaped by a thread of its own so that no zombie is left; the program itself may outlive us.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return {};
  }

  std::unique_ptr<OtherProcess> Open(uint32_t id) const override {
    if (id == 0 || id > static_cast<uint32_t>(INT32_MAX)) return nullptr;
    const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0);
    if (fd < 0) return nullptr;
    return std::make_unique<SystemOtherProcess>(id, static_cast<int>(fd));
  }
};

}  // namespace

uint64_t CurrentProcessID() {
  return static_cast<uint64_t>(::getpid());
}

const Processes& SystemProcesses() {
  static const SystemProcessesImpl processes;
  return processes;
}

std::optional<std::string> SystemFolder() {
  return std::nullopt;
}

}  // namespace platform
