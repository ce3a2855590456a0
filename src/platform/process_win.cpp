// Windows processes: the current process id; and the real processes of the installation's seam:
// CreateProcessW with a verbatim, writable copy of the command line and the
// window hidden through the start-up information; OpenProcess with only the rights that stopping
// needs.
#include <windows.h>

#include <utility>
#include <vector>

#include "platform/process.h"
#include "platform/system_error_win.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {

uint64_t CurrentProcessID() {
  return GetCurrentProcessId();
}

namespace {

class SystemOtherProcess : public OtherProcess {
 public:
  explicit SystemOtherProcess(UniqueHandle process) : process_(std::move(process)) {}

  std::optional<std::string> ImagePath() const override {
    // Paths may be long (\\?\ forms up to 32,767 characters).
    std::vector<wchar_t> buffer(32768);
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!QueryFullProcessImageNameW(process_.get(), 0, buffer.data(), &size)) return std::nullopt;
    return Narrow(std::wstring_view(buffer.data(), size));
  }

  void Terminate(uint32_t waitMs) override {
    TerminateProcess(process_.get(), 0);
    WaitForSingleObject(process_.get(), waitMs);
  }

 private:
  UniqueHandle process_;
};

class SystemProcessesImpl : public Processes {
 public:
  std::expected<std::string, std::string> ExecutablePath() const override {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return std::unexpected(SystemMessage(GetLastError()));
      if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
      if (buffer.size() >= 32768) return std::unexpected(SystemMessage(ERROR_INSUFFICIENT_BUFFER));
      buffer.resize(32768);
    }
  }

  uint32_t CurrentId() const override { return GetCurrentProcessId(); }

  std::expected<void, std::string> StartHidden(const StartRequest& request) const override {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    std::wstring program = Wide(request.program);
    // CreateProcessW may write into the command line; it gets its own copy.
    std::wstring line = Wide(request.commandLine);
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');
    std::wstring folder = Wide(request.folder);
    if (!CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, request.flags,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info))
      return std::unexpected(SystemMessage(GetLastError()));
    UniqueHandle thread(info.hThread), process(info.hProcess);
    return {};
  }

  std::unique_ptr<OtherProcess> Open(uint32_t id) const override {
    UniqueHandle process(OpenProcess(
        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id));
    if (!process) return nullptr;
    return std::make_unique<SystemOtherProcess>(std::move(process));
  }
};

}  // namespace

const Processes& SystemProcesses() {
  static const SystemProcessesImpl processes;
  return processes;
}

std::optional<std::string> SystemFolder() {
  wchar_t buffer[MAX_PATH + 1];
  UINT n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return std::nullopt;
  return Narrow(std::wstring_view(buffer, n));
}

}  // namespace platform
