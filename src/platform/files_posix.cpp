// POSIX side of the file questions: stat/lstat, realpath and readdir.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/files.h"

namespace platform {
namespace {

FileType typeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISLNK(mode)) return FileType::Link;
  return FileType::Other;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::optional<FileType> StatusOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return typeOfMode(st.st_mode);
}

std::optional<FileType> LinkStatusOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return typeOfMode(st.st_mode);
}

bool Exists(const std::string& path) {
  return StatusOf(path).has_value();
}

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) return std::nullopt;
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir.get());
    if (!entry) {
      // A read error part way through would give a silently short listing.
      if (errno != 0) return std::nullopt;
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::optional<FileType> type;
    switch (entry->d_type) {
      case DT_REG:
        type = FileType::Regular;
        break;
      case DT_DIR:
        type = FileType::Directory;
        break;
      case DT_LNK:
        type = FileType::Link;
        break;
      case DT_UNKNOWN:
        // Some file systems leave the type out of the listing; ask for it.
        type = LinkStatusOf(path + "/" + name);
        break;
      default:
        type = FileType::Other;
        break;
    }
    // An entry that vanished between the listing and the query is of no kind we can use.
    entries.push_back({std::move(name), type.value_or(FileType::Other)});
  }
  // std::string compares through char_traits<char>, which orders as unsigned bytes.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace platform
