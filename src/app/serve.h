// The serving loop: what the program does for most of its life. serveUntil writes the pid file,
// makes the Helper, claims a loopback port (waiting while every port is taken, ending when
// another instance of the app holds one), starts the HTTP server in its own thread, makes the
// first scan, logs the start, opens the Fonts page when asked, and waits for the stop. Each part
// is a step of its own in serve.cpp: the pid file's owner (catalogue::PidFileOwner), the
// service's options, the port loop and the start lines.
//
// `run` (app/run.cpp) calls it for the login item and for a start by hand. The service and the
// operating system are reached through ServeSeams, so the loop's unit tests run with fakes and
// the program wires the real ones (RealServeSeams, service_wiring.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>
#include "platform/stop.h"

#include "app/app.h"
#include "app/handout.h"
#include "catalogue/records.h"
#include "service/hello.h"
#include "service/helper.h"
#include "service/list_body.h"

namespace app {

// A port claimed: serve runs the HTTP server for a Helper on it until the stop (it owns the
// listener).
struct Claim {
  uint16_t port = 0;
  std::function<void(std::shared_ptr<service::Helper>, platform::StopToken)> serve;
};
// What listening on the ports gives: a claimed port, the Hello of a helper that holds one, or
// the error text when every port is held by other programs.
using Claimed = std::variant<Claim, service::Hello, std::string>;

struct ServeSeams {
  std::function<Claimed(const std::vector<uint16_t>&)> listen;
  std::function<std::shared_ptr<service::Helper>(service::Options)> newHelper;
  // The first scan (the Helper's Ready): its list body.
  std::function<std::shared_ptr<const service::Body>(const std::shared_ptr<service::Helper>&)>
      ready;
  // Waits for delay or until stop, whichever comes first; true when the stop came.
  std::function<bool(platform::StopToken, std::chrono::milliseconds)> wait;
  std::function<void(const std::string&)> openURL;
  // The site's lists of Windows' own fonts for an origin, or none.
  std::function<std::optional<catalogue::OSLists>(const std::string&)> siteLists;
  // One scan of env's installed fonts with the site's lists (or none). offer, when the scan
  // knows before its end the list it will give, hands that list to the requests waiting for it.
  std::function<catalogue::SharedResult(const catalogue::Env&,
                                        const std::optional<catalogue::OSLists>&,
                                        const std::function<void(service::EarlyList)>& offer)>
      scan;
  // Told the list answer written for each scan (its JSON and families' count), on the scan's
  // task before any request is answered with it; may be empty.
  std::function<void(const std::shared_ptr<const std::string>&, int64_t)> listed;
  // The terminal the program was started from: whether there is one, and how a line is written
  // there (TerminalLines says which); the log file the lines name (none: the log is standard
  // error, and says it all there).
  bool terminal = false;
  std::function<void(const std::string&)> tell;
  std::optional<std::string> logFile;
  StartTimer timer = ThreadTimer;          // the hand-out batch's
  std::chrono::milliseconds retry{15000};  // between tries while every port is taken
};

// Waits for delay or until stop; true when the stop came (at once when it already had).
bool WaitOrStop(platform::StopToken stop, std::chrono::milliseconds delay);

// Serves until stop; returns when the loop ends (another instance runs, the stop came while
// waiting for a port, or the stop came while serving). fontsPage is opened with openURL once
// the service listens when open is on, and when another instance of the app holds a port.
void serveUntil(platform::StopToken stop, const app& a, bool open, const std::string& fontsPage,
                const ServeSeams& seams);

// The text the start line gives for a list body's ReadFrom.
std::string ReadThrough(catalogue::ReadFrom readFrom);

// The pid file of the data folder; none without a data folder.
std::optional<std::string> PidPathOf(const app& a);

}  // namespace app
