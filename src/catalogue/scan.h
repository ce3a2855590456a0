// The scan: which fonts does this machine have? Installed gathers the candidate files (font
// folders, the Windows font registry, fontconfig on Linux); Scan reads each with ReadFont, gives
// each face its origin and source, hides what is not shown and groups the rest into families.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/file_cache.h"
#include "catalogue/records.h"
#include "fonts/font_file.h"

namespace catalogue {

struct InstalledFiles {
  ReadFrom how = ReadFrom::Folders;
  // Candidate paths, each once. A path may name a file that no longer exists (fontconfig's
  // caches outlive files): Scan's own open or stat says so, and such a path is not counted.
  std::vector<std::string> files;
  std::set<std::string> listed;  // PostScript names for the unlisted rule; empty on Windows
};

InstalledFiles Installed(const Env& env);

struct ScanOptions {
  // Kept across scans by the caller: files whose stamp is unchanged are not read again.
  FileCache* cache = nullptr;
  // How many tasks read files: 0 for the machine's cores, at most kMaxScanThreads.
  unsigned threads = 0;
  // Plain reads every structure on its own (tests compare it with the windowed reading).
  fonts::Reading reading = fonts::Reading::Windowed;
  // The candidates' stamps, one per file in order, taken just before by StampsOf: a file the
  // cache knows is then judged by its stamp here instead of being asked again.
  const std::vector<std::optional<platform::FileStamp>>* stamps = nullptr;
};

inline constexpr unsigned kMaxScanThreads = 8;

// The stamp of each file, in order (none for a path that names nothing), taken by up to threads
// tasks (0: as many as overlap the waits of a cold disk, a few dozen), each with a few hundred
// files at least. For a caller that waits for the cache to be filled (the saved catalogue being
// read) and can take the stamps meanwhile.
std::vector<std::optional<platform::FileStamp>> StampsOf(const std::vector<std::string>& files,
                                                         unsigned threads = 0);

// Reads every file Installed gave; lists are the site's, when it could be asked. The result
// does not depend on the options: the same files give the same list whatever the threads,
// cache or reading.
Result Scan(const InstalledFiles& installed, const std::optional<OSLists>& lists, const Env& env,
            const ScanOptions& options = {});

// Scan's Result, shared rather than copied: with a cache, the very Result the cache keeps as
// its last scan's (the serving loop lists it); without one, the scan's own.
SharedResult ScanShared(const InstalledFiles& installed, const std::optional<OSLists>& lists,
                        const Env& env, const ScanOptions& options = {});

// Everything a scan's Result is made of, as one 64-bit key: the inputs for which a scan gives
// its last Result again (how the candidates were found, the listed names, the site's lists, the
// parts of the environment that sources read) and every candidate in order with its stamp (none
// for a path that names nothing). Files whose stamps are unchanged are the same files, as the
// cache takes them to be, so two scans of one key give the same Result: the serving loop keys
// the list answer it saves for the next start with it. stamps has one element per file.
uint64_t ScanKey(const InstalledFiles& installed, const std::optional<OSLists>& lists,
                 const Env& env, const std::vector<std::optional<platform::FileStamp>>& stamps);

// ScanKey in its two halves, for a start that stats the last run's candidates while it is still
// listing this run's: ScanKeyOf(InputsKey(...), FilesKey(installed.files, stamps)) is ScanKey.
uint64_t InputsKey(ReadFrom how, const std::set<std::string>& listed,
                   const std::optional<OSLists>& lists, const Env& env);
uint64_t FilesKey(const std::vector<std::string>& files,
                  const std::vector<std::optional<platform::FileStamp>>& stamps);
uint64_t ScanKeyOf(uint64_t inputs, uint64_t files);

}  // namespace catalogue
