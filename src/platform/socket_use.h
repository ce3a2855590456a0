// How a listening socket of the service holds its port, which each system spells its own way:
// Windows gives it exclusive use (SO_EXCLUSIVEADDRUSE: SO_REUSEADDR there would let another
// program bind the same port and take the pages' requests); Linux sets SO_REUSEADDR, which only
// lets a restarted helper bind past old TIME_WAIT connections and never lets two sockets listen
// on one port. The service's listener (service/listen.cpp) calls it between open and bind.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace platform {

// Sets that option on the open, unbound socket (the native handle, as Asio gives it); the
// system's description of a failure.
std::expected<void, std::string> HoldPortAlone(uintptr_t socket);

}  // namespace platform
