#include "app/run.h"

#include <cstdio>
#include <utility>

#include "app/serve.h"
#include "app/service_wiring.h"
#include "catalogue/data_folder.h"
#include "platform/process_env.h"
#include "platform/stop.h"
#include "platform/stop_signals.h"

namespace app {

void WriteToTerminal(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

void run(app& a, bool open, const std::string& fontsPage, std::shared_ptr<FirstScanStart> started) {
  platform::StopSource stop;
  platform::StopSignals signals(stop);
  ServeSeams seams = RealServeSeams(std::move(started));
  seams.terminal = platform::StandardErrorIsTerminal();
  seams.tell = WriteToTerminal;
  // The log is the data folder's file whenever there is a data folder (modes.cpp opens it).
  if (a.data) seams.logFile = catalogue::LogPath(a.env);
  serveUntil(stop.get_token(), a, open, fontsPage, seams);
  signals.Finished();
}

}  // namespace app
