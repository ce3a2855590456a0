// The saved catalogue: what the scans learned about each font file (its stamp, what reading it
// gave, every field of its faces), kept in the data folder so that the next start fills its
// FileCache from it and a first scan opens no file that has not changed since. The serving loop
// (app/service_wiring.cpp) loads it at start and saves it after each scan; --list only loads it.
//
// The file is ours alone and versioned: a header (magic, format version, whole length, the
// build and the user it was written by, entry count), the entries sorted by path in blocks of
// 1024 whose lengths an index gives (so that a start reads them in several tasks), and a 64-bit
// hash of everything before it. Anything else (missing, cut short, another version, build or
// user, a wrong hash, a field out of range) reads as no saved catalogue, so the scan reads every
// file as it would without one; what a scan answers never depends on it. Every read goes through
// one bounds-checked reader, and no count is trusted before the bytes it promises are there.
//
// Layout (integers little-endian; "v" an unsigned LEB128 varint, "z" a zigzag-coded signed
// varint, "s" a v length then that many bytes):
//   "MHFCAT\r\n" | u32 format | u64 whole length | s build | s user | v entries |
//   v blocks | (v entries | v bytes) per block | the blocks' entries, in order |
//   entry:   s path | v size | z modified | z changed | v file | v volume | v place |
//            u8 flags (1 font, 2 reason) | [u8 reason] | v faces | faces
//   face:    v path length + 1 (0: the entry's path) [bytes] | z index | u8 kind | z dir |
//            z base | z end | v version | v tables | (s tag | z offset | z length)... |
//            u8 flags (1 damaged, 2 italic, 4 variable) | s family | s style | s full name |
//            s postscript name | z weight | z fstype | s code | s manufacturer | s url |
//            s words | u8 origin | s source
//   u8 last scan follows (0, 1) | [last scan]
//   last scan: u8 how | v listed (s...) | u8 lists (0 none, 1 without Windows, 2 with) |
//            [v system (s...) | v optional (s...)] | u8 os | s home | v vars (s name | s value) |
//            result: u8 os | u8 how | z files | z hidden families | z hidden fonts |
//            v skipped (s path | u8 reason) | v families (s name | s key | u8 origin |
//            v sources (s...) | v faces (v entry | v face))
//   u64 hash of all bytes before it
//
// The last scan is the Result the last scan gave and what it was made from (LastScan): with it
// a start after which nothing changed gives that Result again instead of working out sources
// and families anew, as a rescan in the same process does. Its faces are the entries' own.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/background_task.h"
#include "catalogue/file_cache.h"
#include "catalogue/latest_writer.h"
#include "catalogue/scan.h"

namespace catalogue {

inline constexpr uint32_t kSavedFormat = 2;
// The largest saved catalogue written or read. A scan is bounded by the walk's 50,000 files;
// at that many files the synthetic sets give about 9 MiB and real fonts (more tables and names
// per face) a few times that. Entries past the cap are left out: their files are read again.
inline constexpr size_t kMaxSavedBytes = 64u << 20;

// Whose saved catalogue it is: the program's version with a stamp of its build, and the user.
// Either one empty means the program cannot tell its own file from another's, and nothing is
// saved or loaded.
struct SavedOwner {
  std::string build;
  std::string user;
};

// The saved catalogue's owner for this process: version, the executable's stamp, the user.
SavedOwner CurrentOwner(std::string_view version);

using SavedEntries = std::vector<std::pair<std::string, FileEntry>>;

// What a saved catalogue holds: the entries, and the last scan when it was saved with them.
struct SavedCatalogue {
  FileEntries entries;
  std::shared_ptr<const LastScan> last;
};

// The saved form of entries, sorted by path, and of last when given (a face of its Result that
// is not one of the entries' leaves it out). When the whole would pass limit the last scan is
// left out, then the entries that do not fit: the file stays whole and valid, only shorter.
std::string SavedCatalogueOf(SavedEntries entries, const SavedOwner& owner,
                             const std::shared_ptr<const LastScan>& last = nullptr,
                             size_t limit = kMaxSavedBytes);

// The saved catalogue of bytes, or none when they are not one whole saved catalogue of this
// format written by owner. Every entry comes back settled.
std::optional<SavedCatalogue> ReadSavedCatalogue(std::string_view bytes, const SavedOwner& owner);

// The hash that closes the file: 64 bits, fast, of our own; it finds a file cut or changed, not
// a forgery (the file is the user's own).
uint64_t SavedHash(std::string_view bytes);

// The file at path (at most kMaxSavedBytes), or none.
std::optional<std::string> ReadSavedFile(const std::string& path);

// Writes bytes to path through a temporary file beside it and a rename, so a reader sees the
// old file or the new one, never half of one.
std::expected<void, std::string> WriteSavedFile(const std::string& path, std::string_view bytes);

// One data folder's saved catalogue, as the serving loop uses it: load fills a FileCache at
// start; save copies the cache's entries after a scan and writes them in a task of its own
// (so the answer to the scan's request never waits for the disk), skipping the write when the
// bytes are what the file already holds. Failures are passed over: the next start reads more.
class CatalogueStore {
 public:
  CatalogueStore(std::string path, SavedOwner owner)
      : path_(std::move(path)),
        owner_(std::move(owner)),
        writer_([this](FileCache::Copy copy) { write(std::move(copy)); }) {}
  CatalogueStore(const CatalogueStore&) = delete;
  CatalogueStore& operator=(const CatalogueStore&) = delete;
  ~CatalogueStore() = default;  // the writing task, if any, finishes and is joined

  // Fills cache from the file; false when there is no usable file (the cache is then left
  // alone). The same as fill of read.
  bool load(FileCache& cache);
  // The file's saved catalogue, or none; safe from any task. With parseAfter, as BackgroundLoad
  // says.
  std::optional<SavedCatalogue> read(const std::shared_future<void>& parseAfter = {});
  // Fills cache with saved (from read) and takes its last scan as what the file holds.
  void fill(FileCache& cache, SavedCatalogue saved);
  // Hands the cache's settled entries to the writing task.
  void save(const FileCache& cache);
  // Waits up to limit for the writing task to have nothing left to do; false when it still has.
  bool idle(std::chrono::milliseconds limit);
  // How many times the file was written (tests: a scan that changed nothing writes nothing).
  int64_t writes() const;

 private:
  // The writing task's work: one copy of the entries written, unless the file holds it already.
  void write(FileCache::Copy copy);

  const std::string path_;
  const SavedOwner owner_;
  mutable std::mutex mu_;
  // The last scan that the file holds or that was last handed over: a scan that gave it again
  // changed nothing, and is not copied at all.
  std::shared_ptr<const LastScan> handed_;
  std::optional<uint64_t> onDisk_;  // the closing hash of what the file holds, when known
  int64_t writes_ = 0;
  LatestWriter<FileCache::Copy> writer_;  // last: joined before the members it uses go
};

// The saved catalogue read in a task of its own from construction on, so that reading it
// overlaps what a start does first (enumerating the candidate files). The task shares the store,
// so a reading that outlasts every wait for it (a data folder on a stalled disk) is let go with
// what it uses instead of being waited for when the object goes. With parseAfter the file is
// read at once but its entries are made only once parseAfter is ready (or after a few seconds):
// making them allocates for every face, and beside the enumeration, which allocates as much, the
// two queue on the allocator's locks and both take twice as long.
class BackgroundLoad {
 public:
  explicit BackgroundLoad(std::shared_ptr<CatalogueStore> store,
                          std::shared_future<void> parseAfter = {});
  // Fills cache with what was read, waiting up to limit for the reading to end; false when
  // nothing usable arrived in time (the cache is then left alone).
  bool fill(FileCache& cache, std::chrono::milliseconds limit);
  // Whether the reading is still under way (and fill would wait).
  bool pending() const;

 private:
  std::shared_ptr<CatalogueStore> store_;
  BackgroundTask<std::optional<SavedCatalogue>> reading_;
};

// The scan of a start: the candidates' stamps are taken while loading (when given) is still
// reading, so the two overlap instead of one waiting for the other; then cache is filled (waiting
// up to limit) and installed is scanned with it. The result is ScanShared's with that cache.
// stamps, when given, are the candidates' stamps the caller took just before (StampsOf).
SharedResult ScanAfterLoad(
    const InstalledFiles& installed, const std::optional<OSLists>& lists, const Env& env,
    FileCache& cache, BackgroundLoad* loading, std::chrono::milliseconds limit,
    std::optional<std::vector<std::optional<platform::FileStamp>>> stamps = std::nullopt);

}  // namespace catalogue
