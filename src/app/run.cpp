#include "app/run.h"

#include "app/serve.h"
#include "platform/stop_signals.h"

namespace app {

void run(app& a, bool open, const std::string& fontsPage) {
  std::stop_source stop;
  platform::StopSignals signals(stop);
  serveUntil(stop.get_token(), a, open, fontsPage, realServeSeams());
  signals.Finished();
}

}  // namespace app
