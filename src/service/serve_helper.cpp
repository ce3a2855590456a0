// Serving a Helper on its listener until the stop: the server with the handler's own request
// function, the open-file limit raised first and the ceiling of connections set within it, the
// server's own failures logged through the Helper's LogLine.
#include "service/serve_helper.h"

#include "platform/stop.h"
#include "service/server.h"

namespace service {

std::optional<std::string> Serve(std::shared_ptr<Helper> helper, Listener listener,
                                 platform::StopToken stop) {
  ServerSettings settings;
  settings.maxConnections = ConnectionCeilingOf(RaiseOpenFileLimit());
  Server server(std::move(listener),
                {[helper](const Request& request) { return helper->ServeHTTP(request); },
                 &Helper::Blocks, helper->options().LogLine,
                 [helper](const Request& request) { return helper->ServeAtOnce(request); }},
                settings);
  auto failure = server.RunUntil(stop);
  // Requests in progress finish within the grace in the background; the caller goes on at once.
  server.Background();
  return failure;
}

}  // namespace service
