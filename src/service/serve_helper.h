// Serving a Helper: the HTTP server (server.h) on a listener (listen.h), answering with the
// Helper's handler until the stop. The service wiring of the serving loop
// (app/service_wiring.cpp) calls it on a thread of its own.
#pragma once

#include <memory>
#include <optional>
#include "platform/stop.h"
#include <string>

#include "service/helper.h"
#include "service/listen.h"

namespace service {

// Serves plain HTTP for helper on listener until stop is requested; then closes the listener at
// once, gives requests in progress 2 s of grace in the background and returns none. Any other
// end gives the server's error.
std::optional<std::string> Serve(std::shared_ptr<Helper> helper, Listener listener,
                                 platform::StopToken stop);

}  // namespace service
