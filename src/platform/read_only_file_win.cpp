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

namespace {

int64_t ticksOf(const FILETIME& t) {
  return static_cast<int64_t>(uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime);
}

// The stamp of an open handle: size, write time, file index and volume from one query; the
// change time (which Windows moves on every write, also when a copy restores the write time)
// from FileBasicInfo, when the file system gives it.
std::optional<FileStamp> stampOfHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  FileStamp stamp;
  stamp.size = static_cast<int64_t>(uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
  stamp.modified = ticksOf(info.ftLastWriteTime);
  stamp.file = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  stamp.volume = info.dwVolumeSerialNumber;
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    stamp.changed = basic.ChangeTime.QuadPart;
  return stamp;
}

}  // namespace

int64_t StampNow() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return ticksOf(now);
}

int64_t StampSecond() {
  return 10'000'000;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  std::wstring wide = Wide(path);
  // Attributes only: no read access is asked for, so this works on files a reader could not
  // open and never stops another program from writing or deleting them.
  UniqueHandle file{CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  return stampOfHandle(file.get(), info);
}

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
  std::optional<FileStamp> stamp = stampOfHandle(file.get(), info);
  if (!stamp) {
    return std::unexpected(OpenError{true, SystemMessage(GetLastError())});
  }
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    return std::unexpected(OpenError{true, "not a regular file"});
  }
  return std::unique_ptr<ReadOnlyFile>(
      new ReadOnlyFile(reinterpret_cast<intptr_t>(file.release()), *stamp));
}

ReadOnlyFile::~ReadOnlyFile() {
  // The handle Open released into this object comes back to an owner to be closed.
  UniqueHandle closing(reinterpret_cast<HANDLE>(handle_));
}

std::optional<FileStamp> ReadOnlyFile::stampNow() const {
  BY_HANDLE_FILE_INFORMATION info{};
  return stampOfHandle(reinterpret_cast<HANDLE>(handle_), info);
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
