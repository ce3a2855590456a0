// Windows small files: CreateFileW (CREATE_ALWAYS), ReadFile, DeleteFileW. The data folder is
// the user's own, so the file's ACL is inherited from it.
#include <windows.h>

#include <algorithm>

#include "platform/small_files.h"
#include "platform/system_error_win.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {

std::expected<void, std::string> WritePrivateFile(const std::string& path, std::string_view text) {
  // While this handle is open others may read or delete the file, but not open it for writing.
  // CREATE_ALWAYS empties an existing file.
  UniqueHandle file{CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file) return std::unexpected("open " + path + ": " + SystemMessage(GetLastError()));
  size_t done = 0;
  while (done < text.size()) {
    DWORD wrote = 0;
    // WriteFile takes a 32-bit count, so the text goes out in pieces of at most 1 MiB: 3,000,000
    // bytes make two full pieces and one of 902,848.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
    // A write of zero bytes counts as failure, or the loop would never end.
    if (!WriteFile(file.get(), text.data() + done, chunk, &wrote, nullptr) || wrote == 0)
      return std::unexpected("write " + path + ": " + SystemMessage(GetLastError()));
    done += wrote;
  }
  return {};
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit) {
  // Sharing is wide open so that a program still holding the file for writing does not make this
  // open fail.
  UniqueHandle file{CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file) return std::nullopt;
  std::string out;
  char buf[1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buf, sizeof buf, &got, nullptr)) return std::nullopt;
    // A read that succeeds with zero bytes is the end of the file.
    if (got == 0) break;
    out.append(buf, got);
    if (out.size() > limit) return std::nullopt;
  }
  return out;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(Wide(path).c_str()) != 0;
}

}  // namespace platform
