// Probing: whether a helper already answers on a loopback port, and of which kind and version
// (HelloAt, Running), asked over HTTP at 127.0.0.1 with one deadline for the whole exchange.
// Listen (listen.h) asks it of a port it cannot claim; the app's wiring (app/service_wiring.cpp)
// hands Running to the entry's modes and to the wait for a helper (app/modes.h, app/wait_for_helper.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "service/hello.h"

namespace service {

// The Hello of the helper answering GET /v1/hello on 127.0.0.1:port within timeout, or none.
std::optional<Hello> HelloAt(uint16_t port, std::chrono::milliseconds timeout);
// The Hello of the first helper that answers, ports tried in order; none when none does.
std::optional<Hello> Running(const std::vector<uint16_t>& ports, std::chrono::milliseconds timeout);

}  // namespace service
