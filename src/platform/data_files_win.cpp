// Windows implementation of the data-file seam: wide-character calls only (a user folder such as
// C:\Users\Zoë must work), CreateDirectoryW from the top down, and a handle opened with append
// access alone so that every WriteFile lands at the end of the file, even with two processes
// (the copy started by hand and the login item) writing the same log. Every handle on the log
// shares deletion, so that the log can be moved aside while another process holds it.
#include <windows.h>

#include <utility>

#include "platform/data_files.h"
#include "platform/paths.h"
#include "platform/system_error_win.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {
namespace {

std::string failure(const char* what, const std::string& path, DWORD code) {
  return std::string(what) + " " + path + ": " + SystemMessage(code);
}

HANDLE asHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}
bool validHandle(intptr_t value) {
  return value != 0 && asHandle(value) != INVALID_HANDLE_VALUE;
}

}  // namespace

std::expected<void, std::string> MakeFolders(const std::string& path) {
  const std::wstring wide = Wide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return std::unexpected(failure("mkdir", path, ERROR_DIRECTORY));
  }
  // Make the parent first: the path without its trailing separators and its last element. A
  // volume ("C:", "\\server\share") is found to exist above and ends the climb.
  size_t end = path.size();
  while (end > 0 && IsWindowsSeparator(path[end - 1])) --end;
  while (end > 0 && !IsWindowsSeparator(path[end - 1])) --end;
  if (end > 0) {
    std::string parent = path.substr(0, end);
    while (parent.size() > 1 && IsWindowsSeparator(parent.back()) &&
           parent[parent.size() - 2] != ':')
      parent.pop_back();
    if (parent != path) {
      if (auto made = MakeFolders(parent); !made) return made;
    }
  }
  if (!CreateDirectoryW(wide.c_str(), nullptr)) {
    DWORD code = GetLastError();
    // Another process may have made it in the meantime; that is what was wanted.
    attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return std::unexpected(failure("mkdir", path, code));
  }
  return {};
}

std::optional<uint64_t> FileSize(const std::string& path) {
  // Opening (rather than reading the folder entry) follows a link to the file it names.
  UniqueHandle file{CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (!file.valid()) return std::nullopt;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

std::expected<void, std::string> Truncate(const std::string& path) {
  UniqueHandle file{CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file.valid()) return std::unexpected(failure("truncate", path, GetLastError()));
  return {};
}

std::expected<AppendFile, std::string> AppendFile::Open(const std::string& path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(failure("open", path, GetLastError()));
  return AppendFile(reinterpret_cast<intptr_t>(h), true);
}

AppendFile AppendFile::StandardError() {
  return AppendFile(reinterpret_cast<intptr_t>(GetStdHandle(STD_ERROR_HANDLE)), false);
}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), owned_(std::exchange(other.owned_, false)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, 0);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

AppendFile::~AppendFile() {
  close();
}

void AppendFile::close() {
  // Standard error is borrowed, not owned: it stays open for the rest of the process.
  if (owned_) {
    UniqueHandle closing(asHandle(handle_));
  }
  handle_ = 0;
  owned_ = false;
}

std::expected<void, std::string> AppendFile::Write(std::string_view text) {
  // A windowed program started without redirection has no standard error at all.
  if (!validHandle(handle_))
    return std::unexpected("write: " + SystemMessage(ERROR_INVALID_HANDLE));
  while (!text.empty()) {
    DWORD chunk = text.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (!WriteFile(asHandle(handle_), text.data(), chunk, &written, nullptr))
      return std::unexpected("write: " + SystemMessage(GetLastError()));
    text.remove_prefix(written);
  }
  return {};
}

std::optional<AppendFile::Status> AppendFile::StatusNow() const {
  FILE_STANDARD_INFO info;
  if (!owned_ || !validHandle(handle_) ||
      !GetFileInformationByHandleEx(asHandle(handle_), FileStandardInfo, &info, sizeof info))
    return std::nullopt;
  // A file deleted while open lingers, pending, until its last handle is closed.
  return Status{static_cast<uint64_t>(info.EndOfFile.QuadPart),
                info.DeletePending != FALSE || info.NumberOfLinks == 0};
}

bool AppendFile::IsAt(const std::string& path) const {
  if (!owned_ || !validHandle(handle_)) return false;
  BY_HANDLE_FILE_INFORMATION open, named;
  if (!GetFileInformationByHandle(asHandle(handle_), &open)) return false;
  UniqueHandle file{CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &named)) return false;
  // Wine gives a handle whose file was renamed while open a volume serial of 0: the file index
  // alone tells then (the two are in one folder, so on one volume).
  const bool sameVolume =
      open.dwVolumeSerialNumber == 0 || open.dwVolumeSerialNumber == named.dwVolumeSerialNumber;
  return sameVolume && open.nFileIndexHigh == named.nFileIndexHigh &&
         open.nFileIndexLow == named.nFileIndexLow;
}

}  // namespace platform
