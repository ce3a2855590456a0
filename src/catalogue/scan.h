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

}  // namespace catalogue
