// Windows implementation of the file-writes seam: wide-character calls only, MoveFileExW with
// MOVEFILE_REPLACE_EXISTING for the rename, and a tree deletion that removes junctions and links
// without entering them.
#include <windows.h>

#include <utility>

#include "platform/file_writes.h"
#include "platform/system_error_win.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {
namespace {

// The code comes in as an argument, so callers read GetLastError before any text is built here. A
// failed close reads "close", the path, a colon and the system's message.
std::string failure(const char* what, const std::string& path, DWORD code) {
  return std::string(what) + " " + path + ": " + SystemMessage(code);
}

HANDLE asHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

// The first code means that the last part of the path is absent, the second that a folder on the
// way to it is.
bool missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Deletes the folder wide with its contents; the first failure is given back.
DWORD deleteTree(const std::wstring& wide) {
  WIN32_FIND_DATAW entry;
  UniqueFind find(FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0));
  if (!find) {
    DWORD code = GetLastError();
    // Not found here means that nothing matched the pattern, so there is nothing to empty and only
    // the folder itself is left to remove.
    if (code != ERROR_FILE_NOT_FOUND) return code;
  } else {
    do {
      std::wstring name = entry.cFileName;
      // In a do-while, continue goes to the FindNextFileW condition, so the search still moves on.
      // Without this skip the recursion would enter the same folder again, or its parent.
      if (name == L"." || name == L"..") continue;
      std::wstring path = wide + L"\\" + name;
      DWORD attributes = entry.dwFileAttributes;
      // DeleteFileW refuses a read-only file, so that one bit is cleared first and the others are
      // kept.
      if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
      bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
      bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
      // Only a real folder is entered. A junction carries both bits and goes to RemoveDirectoryW,
      // which removes the link and leaves its target's contents alone; a link to a file goes to
      // DeleteFileW, which does the same.
      if (folder && !link) {
        if (DWORD code = deleteTree(path); code != ERROR_SUCCESS) return code;
      } else if (folder) {
        if (!RemoveDirectoryW(path.c_str())) return GetLastError();
      } else if (!DeleteFileW(path.c_str())) {
        return GetLastError();
      }
    } while (FindNextFileW(find.get(), &entry));
    // FindNextFileW returns false both at the end and on an error; only the code tells them apart.
    DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) return code;
  }
  if (!RemoveDirectoryW(wide.c_str())) return GetLastError();
  return ERROR_SUCCESS;
}

}  // namespace

std::expected<NewFile, std::string> NewFile::Create(const std::string& path, FileKind) {
  // CREATE_ALWAYS empties a file already there. The share mode of 0 keeps others from opening it,
  // so close must come before RenameOver moves it.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(failure("create", path, GetLastError()));
  return NewFile(reinterpret_cast<intptr_t>(file), path);
}

std::expected<void, std::string> NewFile::write(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    // WriteFile counts in a DWORD, so a span of 2.5 GiB goes out as 1, 1 and 0.5 GiB.
    DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    // A call that wrote nothing would leave the span as it was and repeat for ever, so it ends the
    // loop.
    if (!WriteFile(asHandle(handle_), bytes.data(), chunk, &written, nullptr) || written == 0)
      return std::unexpected(failure("write", path_, GetLastError()));
    bytes = bytes.subspan(written);
  }
  return {};
}

std::expected<void, std::string> NewFile::close() {
  if (handle_ == -1) return {};
  // Closed here rather than by an owner: a failed close of a written file is a failed write.
  HANDLE file = asHandle(std::exchange(handle_, -1));
  if (!CloseHandle(file)) return std::unexpected(failure("close", path_, GetLastError()));
  return {};
}

std::expected<void, std::string> RenameOver(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED, a file cannot be moved to another volume; that fails instead of
  // turning into a copy.
  if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return std::unexpected(failure("rename", from + " to " + to, GetLastError()));
  return {};
}

std::expected<void, std::string> DeleteTree(const std::string& path) {
  std::wstring wide = Wide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    // A path that is already absent counts as deleted.
    if (missing(code)) return {};
    return std::unexpected(failure("delete", path, code));
  }
  DWORD code = ERROR_SUCCESS;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (!DeleteFileW(wide.c_str())) code = GetLastError();
  } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (!RemoveDirectoryW(wide.c_str())) code = GetLastError();
  } else {
    code = deleteTree(wide);
  }
  if (code != ERROR_SUCCESS && !missing(code))
    return std::unexpected(failure("delete", path, code));
  return {};
}

}  // namespace platform
