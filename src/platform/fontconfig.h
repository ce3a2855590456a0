// The font files that fontconfig knows: what the Linux desktop's programs see as installed.
// Called by the catalogue's Linux Installed; native build only.
//
// fontconfig's own scan can block for ever (it opens every file in its font folders, and opening
// a FIFO without a writer, or a file on a stalled network mount, never returns), and a thread
// blocked inside the library cannot be ended. So the listing runs in a child process: this same
// executable, started again with kFontconfigListArgument, which the entry (and every test
// binary's main) hands to PrintFontconfigFiles before anything else. The parent reads the list
// with a deadline; a child that misses it is killed and reaped, and the next call starts a new
// one, so fontconfig answers again as soon as the folder that stopped it is sound.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How long the catalogue waits for fontconfig before it walks the font folders instead. A scan
// from fontconfig's caches takes milliseconds; a first scan of a large collection, a second.
inline constexpr std::chrono::milliseconds kFontconfigDeadline{5000};

// The hidden argument, alone on the command line, that makes this executable the listing child.
inline constexpr std::string_view kFontconfigListArgument = "--internal-fontconfig-list";

// Every font file of fontconfig's current configuration (as the environment gives it: the child
// inherits it; or in this process, see ListFontconfigInThisProcess and
// ListNextFontconfigInThisProcess), each once, sorted by byte order so that scans come in a
// stable order; empty when fontconfig cannot be set up or knows nothing. None when the child did
// not finish within deadline (it is then killed), ended in failure, or could not be started.
std::optional<std::vector<std::string>> FontconfigFiles(std::chrono::milliseconds deadline);

// For a process that ends soon after its one listing (--list): from now on FontconfigFiles
// runs fontconfig in a thread of this process instead of a child, which spares starting this
// executable a second time and passing the list through a pipe (at 50,000 files the two cost
// about as much as fontconfig itself). A thread blocked inside fontconfig cannot be ended: at
// the deadline it is left as it is, which only a process about to end can afford.
void ListFontconfigInThisProcess();
bool ListsFontconfigInThisProcess();

// For the serving loop's first scan: the next FontconfigFiles call alone runs fontconfig in a
// thread of this process, the later ones in the child as before. The start then waits neither
// for this executable to be started again (its libraries loaded and relocated a second time)
// nor for the list to pass through a pipe: about 4 ms of the 20 to 35 ms to the first list at
// 1,000 fonts. A thread blocked there (a FIFO in a font folder) is left for the life of the
// process, holding what fontconfig had made so far; the scan walks the folders instead, and
// the later scans' children answer once the folder is sound. What a finished listing leaves
// in the process is fontconfig's small lasting state (it is never finalised, since FcFini
// must not run while a left thread may be inside the library).
void ListNextFontconfigInThisProcess();

// Whether this FontconfigFiles call runs in this process, which takes the one call that
// ListNextFontconfigInThisProcess marked.
bool TakeFontconfigInThisProcess();

// For the serving loop's start, as soon as it knows it will serve: fontconfig begins listing
// now, in a thread of this process, and the next FontconfigFiles call takes that listing
// (waiting for it up to its own deadline, and taking the ListNextFontconfigInThisProcess mark
// with it) rather than starting another. The start's log, pid file, port and service are then
// made while fontconfig lists, not before it: about a millisecond of a 1,000-font start, which
// its first list answer waited for. A listing begun and not taken yet is not begun again. The
// Windows build lists no fontconfig and does nothing here.
void BeginFontconfigListing();

// FontconfigFilesHere in a thread of this process, waited for until deadline; none when it
// did not answer in time (the thread is then left to itself) or failed.
std::optional<std::vector<std::string>> FontconfigFilesInThisProcess(
    std::chrono::milliseconds deadline);

// FontconfigFiles with program as the child instead of this process's own executable: for a
// caller whose own main does not answer kFontconfigListArgument (a benchmark).
std::optional<std::vector<std::string>> FontconfigFilesFrom(const std::string& program,
                                                            std::chrono::milliseconds deadline);

// The child's work: fontconfig's list, made in this process without a deadline, written to
// standard output with a NUL byte after each file (a file name may hold any other byte). Gives
// the exit status: 0 when the whole list was written.
int PrintFontconfigFiles();

// The list PrintFontconfigFiles writes, as a value: fontconfig in this process, no deadline.
std::vector<std::string> FontconfigFilesHere();

// Splits the child's output into its files: the bytes between NULs, empty ones dropped.
std::vector<std::string> FilesOfListing(std::string_view output);

}  // namespace platform
