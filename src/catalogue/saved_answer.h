// The saved list answer: the text of GET /v1/fonts that the serving loop's last scan gave,
// keyed with ScanKey of what that scan was made of, kept in the data folder beside the saved
// catalogue. A start whose candidates and stamps give the same key answers the list with it at
// once, while its own scan is still under way (that scan then gives the same list): at tens of
// thousands of fonts the list and its 20 MB of JSON are what a start spends most on after the
// candidates' stamps. The serving loop (app/service_wiring.cpp) reads it at start and saves it
// after each scan whose files are all settled (FileCache::settledStamps).
//
// Beside the answer the file names the candidates of the scan that gave it, in order: a start
// stats them while it is still listing its own candidates, so that when the two lists are the same
// the key is known as soon as the listing ends.
//
// The file is ours alone and versioned. The answer's bytes come first, so the reader hands them
// on without a copy; a trailer follows (integers little-endian, "s" a u32 length and that many
// bytes):
//   answer | s build | s user | u64 key | u64 families | u32 files | s file... | u32 format |
//   u64 answer length | "MHANSWER" | u64 hash of all bytes before it
// Anything else (missing, cut short, another format, build or user, a wrong hash, a length out
// of range) reads as no saved answer, and the start answers when its scan ends, as without one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/latest_writer.h"
#include "catalogue/saved_catalogue.h"
#include "platform/read_only_file.h"

namespace catalogue {

inline constexpr uint32_t kSavedAnswerFormat = 1;

struct SavedAnswer {
  uint64_t key = 0;      // ScanKey of the scan that gave it
  int64_t families = 0;  // how many families the list holds (the log's line of a list answer)
  std::shared_ptr<const std::string> text;
  std::vector<std::string> files;  // that scan's candidates, in order
};

// A saved answer as a start takes it: with its files' stamps, taken as soon as it was read, and
// their FilesKey.
struct StampedAnswer {
  SavedAnswer saved;
  std::vector<std::optional<platform::FileStamp>> stamps;
  uint64_t filesKey = 0;
};

// How a saved answer stands to this scan, whose candidates are installed.
struct AnswerMatch {
  // It was saved by a scan of the same candidates in the same order: its stamps are this
  // scan's candidates' stamps.
  bool sameFiles = false;
  // It is also this scan's list: the same candidates, each with the stamp it had when the answer
  // was saved, and the same inputs give the same ScanKey, and so the same Result and list.
  bool thisScans = false;
};
AnswerMatch MatchOf(const StampedAnswer& answer, const InstalledFiles& installed,
                    const std::optional<OSLists>& lists, const Env& env);

// The saved form of text; empty when the whole would pass kMaxSavedBytes.
std::string SavedAnswerOf(std::string_view text, uint64_t key, int64_t families,
                          const std::vector<std::string>& files, const SavedOwner& owner);

// The saved answer of bytes, or none when they are not one whole saved answer of this format
// written by owner. The answer's text is bytes' own buffer, cut to its length.
std::optional<SavedAnswer> ReadSavedAnswer(std::string bytes, const SavedOwner& owner);

// One data folder's saved answer, as the serving loop uses it: read in a task of its own from
// construction on (beside the saved catalogue and the candidates' listing), its files stated as
// soon as it is read, and saved after a scan in a task of its own, so neither the start nor an
// answer waits for the disk. A reading
// that outlasts every wait for it (a stalled disk) is let go when the store goes. The write is
// skipped when the file holds that key already: the same key gives the same answer.
class AnswerStore {
 public:
  AnswerStore(std::string path, SavedOwner owner);
  AnswerStore(const AnswerStore&) = delete;
  AnswerStore& operator=(const AnswerStore&) = delete;
  // A reading still under way owns what it reads into, and is let go; the writing task finishes
  // and is joined (writer_ goes first).
  ~AnswerStore() = default;

  // The file's answer with its files' stamps, waiting up to limit for the reading to end; none
  // when there is no usable file, or it did not arrive in time. Given once: the store keeps no
  // copy of it.
  std::optional<StampedAnswer> take(std::chrono::milliseconds limit);
  // Hands text, keyed with key, to the writing task, with the candidates of its scan.
  void save(uint64_t key, std::shared_ptr<const std::string> text, int64_t families,
            std::shared_ptr<const std::vector<std::string>> files);
  // Waits up to limit for the writing task to have nothing left to do; false when it still has.
  bool idle(std::chrono::milliseconds limit);
  // How many times the file was written (tests: a scan of a key already saved writes nothing).
  int64_t writes() const;

 private:
  // What the writing task writes.
  struct Pending {
    uint64_t key = 0;
    int64_t families = 0;
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const std::vector<std::string>> files;
  };
  // The writing task's work: one answer written, unless the file holds its key already.
  void write(Pending next);

  const std::string path_;
  const SavedOwner owner_;
  BackgroundTask<std::optional<StampedAnswer>> reading_;
  mutable std::mutex mu_;
  bool taken_ = false;
  std::optional<uint64_t> onDisk_;  // the key of what the file holds, when known
  int64_t writes_ = 0;
  LatestWriter<Pending> writer_;  // last: joined before the members it uses go
};

}  // namespace catalogue
