// Windows implementation of ReadOnlyFile: CreateFileW sharing read, write and delete (a font in
// use by another program can still be read, and our handle never stops it being replaced or
// deleted), refusal of anything that is not a disk file, ReadFile at an OVERLAPPED offset.
#include "platform/read_only_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/system_error_win.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {

std::expected<std::unique_ptr<ReadOnlyFile>, OpenError> ReadOnlyFile::Open(
    const std::string& path) {
  std::wstring wide = Wide(path);
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so that it is refused below as "not a
  // regular file" like on POSIX rather than with an access error.
  // Closed on every way out of Open until it is handed to the ReadOnlyFile.
  UniqueHandle file{CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (!file) {
    return std::unexpected(OpenError{false, SystemMessage(GetLastError())});
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return std::unexpected(OpenError{true, "not a regular file"});
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) {
    return std::unexpected(OpenError{true, SystemMessage(GetLastError())});
  }
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    return std::unexpected(OpenError{true, "not a regular file"});
  }
  int64_t size = static_cast<int64_t>(uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
  return std::unique_ptr<ReadOnlyFile>(
      new ReadOnlyFile(reinterpret_cast<intptr_t>(file.release()), size));
}

ReadOnlyFile::~ReadOnlyFile() {
  // The handle Open released into this object comes back to an owner to be closed.
  UniqueHandle closing(reinterpret_cast<HANDLE>(handle_));
}

std::expected<void, std::string> ReadOnlyFile::readAt(int64_t offset,
                                                      std::span<uint8_t> out) const {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  size_t done = 0;
  while (done < out.size()) {
    // ReadFile takes a 32-bit count; large reads go in pieces of at most 1 GiB.
    DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - done, size_t{1} << 30));
    uint64_t at = static_cast<uint64_t>(offset) + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(h, out.data() + done, want, &got, &where)) {
      DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) return std::unexpected(std::string("unexpected end of file"));
      return std::unexpected(SystemMessage(code));
    }
    if (got == 0) return std::unexpected(std::string("unexpected end of file"));
    done += got;
  }
  return {};
}

}  // namespace platform
