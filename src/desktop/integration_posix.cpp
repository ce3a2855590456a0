// The Linux desktop: no installation (the user starts the helper, or makes it an autostart
// entry, themselves), pages opened with xdg-open, removal by the pid file and the data folder.
#include <filesystem>
#include <system_error>
#include <thread>

#include "desktop/integration.h"
#include "app/serve.h"
#include "platform/process.h"
#include "platform/small_files.h"
#include "platform/white_space.h"

namespace app {
namespace {

// The program's file name, without the " (deleted)" Linux adds once the file was replaced.
std::string programName(std::string path) {
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return std::filesystem::path(path).filename().string();
}

}  // namespace

std::expected<bool, std::string> setUp(app&) {
  // Nothing to install: the caller serves from this process.
  return false;
}

void whileRunning(app& a, const std::string& fontsPage, const service::Hello& running, bool open) {
  if (a.log)
    a.log->Log("Morvanta Helper runs already (port " + std::to_string(running.Port) + ").");
  if (open) openURL(fontsPage);
}

void removeApp(app& a) {
  // Stop the helper the pid file names, but only when that process runs this program: a stale
  // pid file may name an unrelated process by now.
  const auto pidFile = pidPath(a);
  if (const auto content = pidFile ? platform::ReadSmallFile(*pidFile) : std::nullopt) {
    uint64_t pid = 0;
    bool digits = false;
    for (char c : *content) {
      if (c >= '0' && c <= '9') {
        pid = pid * 10 + static_cast<uint64_t>(c - '0');
        digits = true;
        if (pid > 1u << 30) {
          digits = false;  // no process id is that long
          break;
        }
      } else if (!platform::IsSpace(static_cast<unsigned char>(c), platform::Spaces::Ascii)) {
        digits = false;
        break;
      }
    }
    const uint64_t self = platform::CurrentProcessID();
    if (digits && pid != self) {
      const std::string ours = programName(platform::ProgramOf(self));
      if (!ours.empty() && programName(platform::ProgramOf(pid)) == ours &&
          platform::AskToStop(pid)) {
        // It writes "Stopped." and removes its pid file; give it a few seconds.
        for (int i = 0; i < 50 && platform::ProcessExists(pid); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
  // Without a data folder there is nothing of ours to delete, and no relative path to guess at.
  if (!a.data) return;
  std::error_code ec;
  std::filesystem::remove_all(*a.data, ec);
  if (ec && a.log) a.log->Log("Could not delete " + *a.data + ": " + ec.message());
}

void openURL(const std::string& address) {
  (void)platform::StartProgram({"xdg-open", address});
}

}  // namespace app
