// The set-up of the face ids' digest beside a start's first scan. Where the digest has a library
// that sets itself up at its first use (BCrypt's provider on Windows), that would otherwise fall
// to the first face id, on the path of the first list; the native build's own digest has none,
// and no thread is started for it. Called by the serving loop's first scan (service_wiring.cpp)
// and by --list (list_mode.cpp).
#pragma once

#include <thread>

namespace app {

// Starts the set-up on a thread of its own, which the caller joins by letting the value go;
// an empty thread when there is nothing to set up or none could be had (the first face id then
// sets it up, as before).
std::jthread SetUpDigestBeside();

}  // namespace app
