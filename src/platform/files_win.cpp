// Windows side of the file questions: wide Win32 calls only, every handle closed by its owner.
#include <windows.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {
namespace {

// Only these reparse points are links to somewhere else; the others (cloud placeholders,
// deduplicated files) stand for the file itself.
bool isLinkTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

FileType typeOfAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileType::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return FileType::Other;
  return FileType::Regular;
}

// Opens what path names, links followed, for attribute queries only. Folders need
// FILE_FLAG_BACKUP_SEMANTICS; sharing everything keeps the open from disturbing anyone.
UniqueHandle openForQuery(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return UniqueHandle(handle);
}

// A file that another program holds open without sharing still exists; its directory entry
// gives its attributes. Such a file is not a link (a link would have been followed).
std::optional<FileType> statusFromEntry(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return std::nullopt;
  return typeOfAttributes(data.dwFileAttributes);
}

// The reparse tag of path's own entry, 0 when it has none.
DWORD reparseTagOf(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  UniqueFind find(FindFirstFileW(path.c_str(), &data));
  if (!find) return 0;
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
  return data.dwReserved0;
}

}  // namespace

std::optional<FileType> StatusOf(const std::string& path) {
  std::wstring wide = Wide(path);
  UniqueHandle handle = openForQuery(wide);
  if (!handle) {
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
      return statusFromEntry(wide);
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) {
    // Devices and pipes open but give no file information.
    return GetFileType(handle.get()) == FILE_TYPE_DISK ? std::nullopt
                                                       : std::optional(FileType::Other);
  }
  return typeOfAttributes(info.dwFileAttributes);
}

std::optional<FileType> LinkStatusOf(const std::string& path) {
  std::wstring wide = Wide(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(reparseTagOf(wide)))
    return FileType::Link;
  return typeOfAttributes(data.dwFileAttributes);
}

bool Exists(const std::string& path) {
  return StatusOf(path).has_value();
}

std::optional<std::string> RealPath(const std::string& path) {
  UniqueHandle handle = openForQuery(Wide(path));
  if (!handle) return std::nullopt;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(
        handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length);  // length counts the terminating null when the buffer was too small
  }
  // The answer comes in the \\?\ form; callers compare and show ordinary paths.
  std::wstring_view view = buffer;
  if (view.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + Narrow(view.substr(8));
  if (view.starts_with(L"\\\\?\\")) return Narrow(view.substr(4));
  return Narrow(view);
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  std::wstring pattern = Wide(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    // An empty folder still has "." and "..", so no first entry means it could not be read.
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  do {
    std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    FileType type = typeOfAttributes(data.dwFileAttributes);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(data.dwReserved0))
      type = FileType::Link;
    entries.push_back({Narrow(name), type});
  } while (FindNextFileW(find.get(), &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace platform
