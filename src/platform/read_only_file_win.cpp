// Windows implementation of ReadOnlyFile: CreateFileW sharing read, write and delete (a font in
// use by another program can still be read, and our handle never stops it being replaced or
// deleted), refusal of anything that is not a disk file, ReadFile at an OVERLAPPED offset; and
// the stamps, from the file's own information and its folder's volume.
#include "platform/read_only_file.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/system_error_win.h"
#include "platform/system_library.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {

namespace {

int64_t ticksOf(const FILETIME& t) {
  return static_cast<int64_t>(uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime);
}

using QueryInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                              FILE_INFORMATION_CLASS);

// The file's index on its volume (what GetFileInformationByHandle gives as nFileIndex), asked
// alone: GetFileInformationByHandle asks the volume's serial number with it, every time.
std::optional<uint64_t> indexOf(HANDLE h) {
  static const auto query = reinterpret_cast<QueryInformationFile>(
      SystemFunction(L"ntdll.dll", "NtQueryInformationFile"));
  if (!query) return std::nullopt;
  IO_STATUS_BLOCK io{};
  FILE_INTERNAL_INFORMATION internal{};
  if (query(h, &io, &internal, sizeof internal, FileInternalInformation) < 0) return std::nullopt;
  return static_cast<uint64_t>(internal.IndexNumber.QuadPart);
}

// The stamp of an open handle but its volume: size, write and change times (Windows moves the
// change time on every write, also when a copy restores the write time) and file index, each
// from a query of its own, none of which goes beyond the file. The volume's serial number is the
// one query that does (under Wine it is a call to the mount manager's process, about two thirds
// of a stamp's time), so the caller gives it. attributes, when given, receives the file's.
std::optional<FileStamp> stampOfHandle(HANDLE h, uint64_t volume, DWORD* attributes = nullptr) {
  FILE_STANDARD_INFO standard{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return std::nullopt;
  const std::optional<uint64_t> index = indexOf(h);
  if (!index) return std::nullopt;
  if (attributes) *attributes = basic.FileAttributes;
  return FileStamp{.size = standard.EndOfFile.QuadPart,
                   .modified = basic.LastWriteTime.QuadPart,
                   .changed = basic.ChangeTime.QuadPart,
                   .file = *index,
                   .volume = volume};
}

std::optional<uint64_t> serialOfHandle(HANDLE h) {
  DWORD serial = 0;
  if (!GetVolumeInformationByHandleW(h, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
    return std::nullopt;
  return serial;
}

// The folder that holds path's entry, as spelled in path ("C:\" for a file at a drive's root);
// empty when path names none.
std::wstring folderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash == 0) return {};
  std::wstring folder = path.substr(0, slash);
  if (folder.back() == L':') folder += L'\\';  // "C:" alone is the drive's current folder
  return folder;
}

// The serial number of the volume that holds path's file. The files of a folder lie on the
// folder's volume, so it is asked of the folder, once per folder as spelled: a scan stamps
// thousands of files in a handful of folders. A file that is a link to another volume is given
// its folder's serial too, on every stamp alike, so its stamps still compare as its own; the
// serial only tells apart files whose index, size and both times are the same, which the other
// fields already do. h is the file's own handle, asked when its folder cannot be opened.
std::optional<uint64_t> volumeOf(const std::wstring& path, HANDLE h) {
  // Never destroyed: a stamping task let go by its owner may still ask while the program ends.
  static auto& mu = *new std::mutex;
  static auto& known = *new std::unordered_map<std::wstring, uint64_t>;
  // The folders of the fonts are a few dozen; a caller that stamps files in ever new folders
  // starts again rather than keeping them all.
  constexpr size_t kMostFolders = 4096;
  const std::wstring folder = folderOf(path);
  if (folder.empty()) return serialOfHandle(h);
  {
    std::lock_guard lock(mu);
    if (auto it = known.find(folder); it != known.end()) return it->second;
  }
  UniqueHandle opened{CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  const std::optional<uint64_t> serial = opened ? serialOfHandle(opened.get()) : std::nullopt;
  if (!serial) return serialOfHandle(h);
  std::lock_guard lock(mu);
  if (known.size() >= kMostFolders) known.clear();
  known.emplace(folder, *serial);
  return serial;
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
  const std::optional<uint64_t> volume = volumeOf(wide, file.get());
  if (!volume) return std::nullopt;
  return stampOfHandle(file.get(), *volume);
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
  DWORD attributes = 0;
  const std::optional<uint64_t> volume = volumeOf(wide, file.get());
  std::optional<FileStamp> stamp =
      volume ? stampOfHandle(file.get(), *volume, &attributes) : std::nullopt;
  if (!stamp) {
    return std::unexpected(OpenError{true, SystemMessage(GetLastError())});
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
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
  // An open file stays on the volume it was opened on.
  return stampOfHandle(reinterpret_cast<HANDLE>(handle_), stamp_.volume);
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
