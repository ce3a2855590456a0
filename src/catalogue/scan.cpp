// Scan: reads each candidate file, gives its faces their origin and source, hides what is not
// shown and groups the rest.
//
// Reading is the costly part and shares nothing between files, so a small pool of tasks reads
// the files into one slot each; everything that follows (sources, hiding, families) runs in
// the caller's task over the slots in the files' order, so the result is the one a single task
// would give.
#include "catalogue/scan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include "catalogue/families.h"
#include "catalogue/folders.h"
#include "catalogue/saved_catalogue.h"
#include "fonts/read_font.h"
#include "platform/read_only_file.h"

namespace catalogue {

namespace {

// What reading (or not reading) one candidate gave. There is one per candidate for the whole
// scan, so it holds no more than what the rest of the scan needs from the reading.
struct Slot {
  bool exists = true;  // false: the path names nothing, it is not counted
  // A file read by this scan: what the reader said, and its faces already in the objects they
  // will be shared as (made in the reading task, so the reader's values are freed there).
  bool isFont = false;
  std::optional<fonts::SkipReason> reason;
  std::vector<std::shared_ptr<fonts::Face>> faces;
  platform::FileStamp stamp;
  std::shared_ptr<FileEntry> kept;  // an unchanged file's entry from the last scan
};

// A file written this close to its reading might be written again within the same tick of a
// coarse clock (FAT keeps two-second times) without its stamp changing.
bool settledAt(const platform::FileStamp& stamp, int64_t now, int64_t margin) {
  return std::max(stamp.modified, stamp.changed) < now - margin;
}

// Answers the slot from the cache when the file is its entry's, unchanged; false when the file
// must be read. stamp is the file's stamp when the caller took it already.
bool answered(const std::string& path, const FileEntries& last,
              const std::optional<platform::FileStamp>* stamp, Slot& slot) {
  auto it = last.find(path);
  if (it == last.end()) return false;
  std::optional<platform::FileStamp> now = stamp ? *stamp : platform::StampOf(path);
  if (!now) {
    slot.exists = false;
    return true;
  }
  if (it->second->settled && *now == it->second->stamp) {
    slot.kept = it->second;
    return true;
  }
  return false;
}

void readFile(const std::string& path, fonts::Reading reading, Slot& slot) {
  auto file = fonts::openFont(path, reading);
  if (!file) {
    // The open says whether a file is there in nearly every case; only a failure needs the
    // question asked on its own (a file that exists but cannot be opened still counts).
    slot.exists = platform::StampOf(path).has_value();
    return;
  }
  slot.stamp = file->stamp();
  fonts::FontRead read = fonts::ReadOpenFont(*file, path);
  slot.isFont = read.isFont;
  slot.reason = read.reason;
  slot.faces.reserve(read.faces.size());
  for (fonts::Face& face : read.faces)
    slot.faces.push_back(std::make_shared<fonts::Face>(std::move(face)));
}

bool sameLists(const std::optional<OSLists>& a, const std::optional<OSLists>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  const auto& wa = a->Windows;
  const auto& wb = b->Windows;
  if (wa.has_value() != wb.has_value()) return false;
  return !wa || (wa->System == wb->System && wa->Optional == wb->Optional);
}

// Whether two environments give the same Result for the same files. What a scan makes of the
// environment is what SourceRules makes of it: the system, the home folder, and on Windows the
// Windows folder and the local application data folder. Any other variable (the session's id or
// the folder a start came from, which differ between two logins) leaves the Result as it was;
// comparing them all would make every start work the Result out anew. A rule that comes to read
// another variable must be compared here too.
bool sameForSources(const Env& a, const Env& b) {
  return a.OS == b.OS && a.Home == b.Home && WindowsDir(a) == WindowsDir(b) &&
         localAppData(a) == localAppData(b);
}

// Whether the last scan was made from these inputs (the files aside).
bool sameInputs(const LastScan& last, const InstalledFiles& installed,
                const std::optional<OSLists>& lists, const Env& env) {
  return last.how == installed.how && sameForSources(last.env, env) &&
         sameLists(last.lists, lists) && last.listed == installed.listed;
}

// Whether the files that are there now are the last scan's, each unchanged and in its place.
// A candidate that names nothing adds nothing to a Result, so it is passed over; a file of the
// last scan that is gone leaves its entry unclaimed.
bool sameFiles(const std::vector<Slot>& slots, size_t lastEntries) {
  size_t place = 0;
  for (const Slot& slot : slots) {
    if (!slot.exists) continue;
    if (!slot.kept || slot.kept->place != place) return false;
    ++place;
  }
  return place == lastEntries;
}

unsigned threadsFor(unsigned wanted, size_t files) {
  unsigned n = wanted;
  if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
  n = std::min(n, kMaxScanThreads);
  // A task per handful of files at least: starting one costs about as much as reading a file.
  const size_t useful = std::max<size_t>(1, files / 8);
  return static_cast<unsigned>(std::min<size_t>(n, useful));
}

// Runs each(i) for every i below n in up to threads tasks, the caller's among them.
template <typename Each>
void inPool(size_t n, unsigned threads, const Each& each) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < n; i = next++) each(i);
  };
  std::vector<std::jthread> pool;
  pool.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
}  // the pool joins here

// The tasks StampsOf asks in by default. A stat allocates nothing, so they do not queue on the
// allocator; after a cold start each waits on the disk for the file's inode, and more of them
// in flight overlap those waits (at 50,000 files 32 tasks took about 0.7 of 8's time). A warm
// stat takes about 2 us, and a task started at a start costs a few hundred of them (its stack
// mapped under the lock every other task's page faults wait for, and a core woken): a thousand
// files took 2.1 ms in four tasks against 8.4 in thirty-one.
constexpr unsigned kStampTasks = 32;
constexpr size_t kFilesPerStampTask = 256;

// Below this many files answering from the cache is not worth another task.
constexpr size_t kAnsweredPerRun = 4096;

void readAll(const std::vector<std::string>& files, const FileEntries& last,
             const ScanOptions& options, std::vector<Slot>& slots) {
  if (!options.stamps || options.stamps->size() != files.size()) {
    inPool(files.size(), threadsFor(options.threads, files.size()), [&](size_t i) {
      if (!answered(files[i], last, nullptr, slots[i]))
        readFile(files[i], options.reading, slots[i]);
    });
    return;
  }
  // With the stamps taken, answering from the cache asks the system nothing, but at tens of
  // thousands of files its lookups (a path hashed, a node far off in memory) still take some
  // 20 ms in one task: they are shared out in runs, and the pool starts again only for the files
  // left to read (none when nothing changed). Answering allocates nothing, so the runs do not
  // queue on the allocator.
  const unsigned runs =
      static_cast<unsigned>(std::min<size_t>(threadsFor(options.threads, files.size()),
                                             std::max<size_t>(1, files.size() / kAnsweredPerRun)));
  std::vector<std::vector<size_t>> leftOf(runs);
  inPool(runs, runs, [&](size_t k) {
    for (size_t i = files.size() * k / runs; i < files.size() * (k + 1) / runs; ++i)
      if (!answered(files[i], last, &(*options.stamps)[i], slots[i])) leftOf[k].push_back(i);
  });
  std::vector<size_t> left;
  for (const std::vector<size_t>& some : leftOf) left.insert(left.end(), some.begin(), some.end());
  inPool(left.size(), threadsFor(options.threads, left.size()),
         [&](size_t k) { readFile(files[left[k]], options.reading, slots[left[k]]); });
}

// The part of a scan that follows the reading: it walks the slots in the files' order, counts
// each file, keeps its cache entry, records what could not be read, and places each face.
class Placing {
 public:
  Placing(const InstalledFiles& installed, const std::optional<OSLists>& lists, const Env& env,
          const ScanOptions& options)
      : listed_(installed.listed),
        sources_(env, lists),
        cache_(options.cache),
        now_(options.cache ? platform::StampNow() : 0) {
    result_.OS = env.OS;
    result_.How = installed.how;
  }

  void placeFile(const std::string& path, Slot& slot);

  // The Result, with the faces shown so far grouped into families; the cache entries of the
  // files placed go to next.
  Result finish(FileEntries& next) && {
    result_.Families = FamiliesOf(shown_);
    result_.Hidden.Families = static_cast<int64_t>(hidden_.size());
    for (const auto& [key, names] : hidden_)
      result_.Hidden.Fonts += static_cast<int64_t>(names.size());
    next = std::move(next_);
    return std::move(result_);
  }

 private:
  FileEntry& entryFor(const std::string& path, Slot& slot,
                      const std::vector<std::shared_ptr<fonts::Face>>& made);
  void place(const std::string& path, FacePtr& face, fonts::Face* unshared);

  const std::set<std::string>& listed_;
  const SourceRules sources_;
  FileCache* const cache_;
  const int64_t now_;
  Result result_;
  std::map<std::string, std::set<std::string>> hidden_;  // family key -> hidden face names
  std::vector<FacePtr> shown_;
  FileEntries next_;
  std::shared_ptr<FileEntry> current_;  // the entry of the file being placed, with a cache
  FileEntry scratch_;                   // the entry of a fresh file when there is no cache
};

// The file's entry: the one the cache kept for it, or one made from this scan's reading, so
// that a fresh file and a kept one are placed alike. A fresh entry shares its faces with made,
// which still holds them as faces this scan may change. Without a cache an entry lives only
// while its file is placed, so one is used again for every file (no allocation per file).
FileEntry& Placing::entryFor(const std::string& path, Slot& slot,
                             const std::vector<std::shared_ptr<fonts::Face>>& made) {
  auto fill = [&](FileEntry& fresh) {
    fresh.isFont = slot.isFont;
    fresh.reason = slot.reason;
    fresh.faces.assign(made.begin(), made.end());
  };
  current_ = std::move(slot.kept);
  if (!current_ && !cache_) {
    fill(scratch_);
    return scratch_;
  }
  if (!current_) {
    current_ = std::make_shared<FileEntry>();
    current_->stamp = slot.stamp;
    current_->settled = settledAt(slot.stamp, now_, cache_->settle());
    fill(*current_);
  }
  current_->place = static_cast<size_t>(result_.Files - 1);
  next_.emplace(path, current_);
  return *current_;
}

void Placing::placeFile(const std::string& path, Slot& slot) {
  if (!slot.exists) return;
  ++result_.Files;
  const bool fresh = !slot.kept;
  // Faces made by this scan's reader: nobody but this scan holds them yet.
  const std::vector<std::shared_ptr<fonts::Face>> made = std::exchange(slot.faces, {});
  FileEntry& entry = entryFor(path, slot, made);
  if (!entry.isFont) return;
  if (entry.reason || entry.faces.empty()) {
    // A font file that gave no face without saying why is still one we could not read.
    result_.Skipped.push_back({path, entry.reason.value_or(fonts::SkipReason::Unreadable)});
    return;
  }
  for (size_t i = 0; i < entry.faces.size(); ++i)
    place(path, entry.faces[i], fresh ? made[i].get() : nullptr);
}

// Hides the face, or gives it its origin and source and shows it. unshared is the face itself
// when this scan made it (set in place: nobody else sees it yet), else null: a kept face that
// needs another origin or source is replaced by a new one in the entry, since the old one may
// still be in the hands of the last scan's readers. A hidden face keeps what it had.
void Placing::place(const std::string& path, FacePtr& face, fonts::Face* unshared) {
  const std::string& name = face->Family.empty() ? face->FullName : face->Family;
  Source source = sources_.of(path, name);
  if (IsHidden(*face) || IsUnlisted(*face, source.origin, listed_)) {
    hidden_[FamilyKey(displayName(*face))].insert(HiddenNameOf(*face));
    return;
  }
  if (face->Origin != source.origin || face->Source != source.label) {
    if (unshared) {
      unshared->Origin = source.origin;
      unshared->Source = std::move(source.label);
    } else {
      auto moved = std::make_shared<fonts::Face>(*face);
      moved->Origin = source.origin;
      moved->Source = std::move(source.label);
      face = std::move(moved);
    }
  }
  shown_.push_back(face);
}

}  // namespace

std::vector<std::optional<platform::FileStamp>> StampsOf(const std::vector<std::string>& files,
                                                         unsigned threads) {
  std::vector<std::optional<platform::FileStamp>> stamps(files.size());
  // A few hundred files a task at least, so a start or rescan of a thousand files does not
  // spend more on starting tasks than on its stats.
  const size_t useful = std::max<size_t>(1, files.size() / kFilesPerStampTask);
  const unsigned tasks =
      static_cast<unsigned>(std::min<size_t>(threads == 0 ? kStampTasks : threads, useful));
  inPool(files.size(), tasks, [&](size_t i) { stamps[i] = platform::StampOf(files[i]); });
  return stamps;
}

namespace {

// The scan itself. With a cache its Result lives in the cache's last scan and is shared from
// there (given again as it is when nothing changed); without one it is the caller's own, in own.
std::shared_ptr<const Result> scanned(const InstalledFiles& installed,
                                      const std::optional<OSLists>& lists, const Env& env,
                                      const ScanOptions& options, Result& own) {
  const std::vector<std::string>& files = installed.files;
  FileEntries last;
  std::shared_ptr<const LastScan> before;
  if (options.cache) {
    last = options.cache->take();
    before = options.cache->takeLast();
  }
  std::vector<Slot> slots(files.size());
  readAll(files, last, options, slots);

  if (before && sameFiles(slots, last.size()) && sameInputs(*before, installed, lists, env)) {
    // Nothing the last Result was made from has changed: it is given again, the very families
    // and faces, instead of being worked out anew.
    // Every entry was claimed, so the entries go back as they came.
    options.cache->keep(std::move(last));
    options.cache->keepLast(before);
    return {before, &before->result};
  }
  last = {};  // the entries now live on in the slots that kept them

  Placing placing(installed, lists, env, options);
  for (size_t i = 0; i < files.size(); ++i) placing.placeFile(files[i], slots[i]);
  (void)std::exchange(slots, {});  // before the families are made, not after
  FileEntries next;
  own = std::move(placing).finish(next);
  if (!options.cache) return nullptr;
  options.cache->keep(std::move(next));
  auto kept = std::make_shared<const LastScan>(
      LastScan{installed.how, installed.listed, lists, env, std::move(own)});
  options.cache->keepLast(kept);
  return {kept, &kept->result};
}

}  // namespace

SharedResult ScanShared(const InstalledFiles& installed, const std::optional<OSLists>& lists,
                        const Env& env, const ScanOptions& options) {
  Result own;
  std::shared_ptr<const Result> shared = scanned(installed, lists, env, options, own);
  if (shared) return shared;
  return own;
}

Result Scan(const InstalledFiles& installed, const std::optional<OSLists>& lists, const Env& env,
            const ScanOptions& options) {
  Result own;
  std::shared_ptr<const Result> shared = scanned(installed, lists, env, options, own);
  if (shared) return *shared;
  return own;
}

namespace {

// The key's text: each part written with its length, so no two inputs give the same text. At
// 50,000 candidates it runs to some 4 MB, written with room made up front.
class KeyText {
 public:
  void reserve(size_t bytes) { text_.reserve(bytes); }
  void number(uint64_t n) {
    char bytes[sizeof n];
    std::memcpy(bytes, &n, sizeof n);
    text_.append(bytes, sizeof n);
  }
  void text(std::string_view t) {
    number(t.size());
    text_ += t;
  }
  void texts(const auto& all) {
    number(all.size());
    for (const auto& t : all) text(t);
  }
  const std::string& all() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

uint64_t InputsKey(ReadFrom how, const std::set<std::string>& listed,
                   const std::optional<OSLists>& lists, const Env& env) {
  KeyText key;
  size_t room = 4096;
  for (const std::string& name : listed) room += name.size() + 8;
  key.reserve(room);
  // What sameInputs compares, part by part.
  key.number(static_cast<uint64_t>(how));
  key.texts(listed);
  key.number(lists ? 1 + (lists->Windows ? 1 : 0) : 0);
  if (lists && lists->Windows) {
    key.texts(lists->Windows->System);
    key.texts(lists->Windows->Optional);
  }
  key.number(static_cast<uint64_t>(env.OS));
  key.text(env.Home);
  key.text(WindowsDir(env));
  const std::optional<std::string> appData = localAppData(env);
  key.number(appData ? 1 : 0);
  key.text(appData.value_or(""));
  return SavedHash(key.all());
}

uint64_t FilesKey(const std::vector<std::string>& files,
                  const std::vector<std::optional<platform::FileStamp>>& stamps) {
  // What sameFiles compares: the candidates in order, each unchanged.
  KeyText key;
  size_t room = 8;
  for (const std::string& file : files) room += file.size() + 7 * 8;
  key.reserve(room);
  key.number(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    key.text(files[i]);
    const platform::FileStamp* stamp = i < stamps.size() && stamps[i] ? &*stamps[i] : nullptr;
    key.number(stamp ? 1 : 0);
    if (!stamp) continue;
    key.number(static_cast<uint64_t>(stamp->size));
    key.number(static_cast<uint64_t>(stamp->modified));
    key.number(static_cast<uint64_t>(stamp->changed));
    key.number(stamp->file);
    key.number(stamp->volume);
  }
  return SavedHash(key.all());
}

uint64_t ScanKeyOf(uint64_t inputs, uint64_t files) {
  KeyText key;
  key.number(inputs);
  key.number(files);
  return SavedHash(key.all());
}

uint64_t ScanKey(const InstalledFiles& installed, const std::optional<OSLists>& lists,
                 const Env& env, const std::vector<std::optional<platform::FileStamp>>& stamps) {
  return ScanKeyOf(InputsKey(installed.how, installed.listed, lists, env),
                   FilesKey(installed.files, stamps));
}

}  // namespace catalogue
