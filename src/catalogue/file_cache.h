// What the scans of one serving process remember about each font file: the file's stamp (size,
// times, identity) and what reading it gave. The serving loop's scan operation owns one
// FileCache and hands it to every Scan, so a rescan stats each candidate and reads only the
// files that are new or have changed; the faces of unchanged files are the very objects the
// last scan gave, so their ids and records stay as they were.
//
// Only what a file's bytes decide is kept as read. A face's origin and source depend on the
// site's lists as well, so Scan works them out again on every scan and reuses a kept face only
// when they come out the same. Beside the entries the cache keeps the last scan's whole Result
// and what it was made from: when nothing it depends on changed, a rescan gives it again
// instead of working out sources and families anew.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/records.h"
#include "fonts/kinds.h"
#include "platform/read_only_file.h"

namespace catalogue {

// What one file gave when it was last read.
struct FileEntry {
  platform::FileStamp stamp;
  // False when the stamp was taken so soon after the file was written that a change in the
  // same tick of a coarse clock could leave it unchanged: such a file is read again next time.
  bool settled = false;
  bool isFont = false;
  std::optional<fonts::SkipReason> reason;
  // The faces in reading order, each with the origin and source it was last given (none and
  // empty for a face that was hidden). Only the scan that holds the entries changes this list.
  std::vector<FacePtr> faces;
  // The file's place among the candidates of the scan that last kept this entry, so that a
  // rescan can tell the same candidates in the same order without keeping a copy of them.
  size_t place = 0;
};

using FileEntries = std::unordered_map<std::string, std::shared_ptr<FileEntry>>;

// The last scan's Result and everything besides the files that it was made from. Scan gives
// it again when these are equal and every candidate is its entry's file, unchanged, in the
// same place.
struct LastScan {
  ReadFrom how = ReadFrom::Folders;
  std::set<std::string> listed;
  std::optional<OSLists> lists;
  Env env;
  Result result;
};

// The entries between scans. Scan takes them all at its start and puts back the entries of
// the files it was given, so files that left the candidates leave the cache too. Safe to use
// from any task; scans are meant to run one at a time, and one that overlaps another simply
// finds fewer entries.
class FileCache {
 public:
  // A file whose modification or change time lies within settle of its reading (in
  // FileStamp's ticks) is read again by the next scan. Two seconds by default, the coarsest
  // clock of the file systems fonts live on (FAT).
  FileCache() : settle_(2 * platform::StampSecond()) {}
  explicit FileCache(int64_t settle) : settle_(settle) {}
  int64_t settle() const { return settle_; }

  FileEntries take() {
    std::lock_guard lock(mu_);
    return std::move(entries_);
  }
  void keep(FileEntries entries) {
    std::lock_guard lock(mu_);
    entries_ = std::move(entries);
  }
  std::shared_ptr<const LastScan> takeLast() {
    std::lock_guard lock(mu_);
    return std::move(last_);
  }
  void keepLast(std::shared_ptr<const LastScan> last) {
    std::lock_guard lock(mu_);
    last_ = std::move(last);
  }
  size_t size() const {
    std::lock_guard lock(mu_);
    return entries_.size();
  }
  // A copy of the entries that a later start may trust (settled, with a stamp taken), as they
  // stand, and the last scan when every entry is among them: the saved catalogue writes it out
  // in a task of its own while later scans go on changing the entries themselves. Faces and the
  // last scan are never changed, so only pointers to them are copied.
  struct Copy {
    std::vector<std::pair<std::string, FileEntry>> entries;
    std::shared_ptr<const LastScan> last;
  };
  Copy copySettled() const {
    std::lock_guard lock(mu_);
    Copy out;
    out.entries.reserve(entries_.size());
    for (const auto& [path, entry] : entries_) {
      if (entry->settled && !(entry->stamp == platform::FileStamp{}))
        out.entries.emplace_back(path, *entry);
    }
    if (out.entries.size() == entries_.size()) out.last = last_;
    return out;
  }
  // The stamps of files' entries, in order (none for a file without one), when every entry is
  // settled, has a stamp and is one of files': the stamps the last scan's Result stands on, as
  // a later start may trust them (ScanKey of them keys what the serving loop saves). None when
  // an entry is within the re-read window, so that a start reads its file again.
  std::optional<std::vector<std::optional<platform::FileStamp>>> settledStamps(
      const std::vector<std::string>& files) const {
    std::lock_guard lock(mu_);
    std::vector<std::optional<platform::FileStamp>> out(files.size());
    size_t found = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      auto it = entries_.find(files[i]);
      if (it == entries_.end()) continue;
      const FileEntry& entry = *it->second;
      if (!entry.settled || entry.stamp == platform::FileStamp{}) return std::nullopt;
      out[i] = entry.stamp;
      ++found;
    }
    if (found != entries_.size()) return std::nullopt;
    return out;
  }
  // The last scan as kept, without taking it.
  std::shared_ptr<const LastScan> peekLast() const {
    std::lock_guard lock(mu_);
    return last_;
  }

 private:
  const int64_t settle_;
  mutable std::mutex mu_;
  FileEntries entries_;
  std::shared_ptr<const LastScan> last_;
};

}  // namespace catalogue
