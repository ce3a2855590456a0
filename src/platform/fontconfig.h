// The font files that fontconfig knows: what the Linux desktop's programs see as installed.
// Called by the catalogue's Linux Installed; native build only.
//
// fontconfig's own scan can block for ever (it opens every file in its font folders, and opening
// a FIFO without a writer, or a file on a stalled network mount, never returns), so the listing
// runs in a thread of its own with a deadline. A listing that misses it is left behind, still
// blocked, and this process never calls fontconfig again: another call could block on the same
// file, and the thread left behind may still be inside the library.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How long the catalogue waits for fontconfig before it walks the font folders instead. A scan
// from fontconfig's caches takes milliseconds; a first scan of a large collection, a second.
inline constexpr std::chrono::milliseconds kFontconfigDeadline{5000};

// Every font file of fontconfig's current configuration, each once, sorted by byte order so
// that scans come in a stable order; empty when fontconfig cannot be set up or knows nothing.
// None when the listing did not finish within deadline, and at once for every call after one
// that did not.
std::optional<std::vector<std::string>> FontconfigFiles(std::chrono::milliseconds deadline);

}  // namespace platform
