// Watches for the requests that end the program while it serves, and ends a stop source on the
// first: SIGINT and SIGTERM on POSIX; on Windows the console control events (Ctrl+C and
// Ctrl+Break as interrupt; closing the console, logging off and shutting down as termination)
// and, because the product has no console and so gets none of those at sign-out, the session's
// end and a close request sent to a hidden top-level window of its own (WM_QUERYENDSESSION,
// WM_ENDSESSION, WM_CLOSE: what sign-out, shutdown and "taskkill /pid N" send).
//
// `run` (app/run.cpp) makes one around the serving loop and calls Finished when the loop has
// returned; the watching ends when the object goes.
#pragma once

#include <chrono>
#include <memory>
#include "platform/stop.h"

namespace platform {

class StopSignals {
 public:
  explicit StopSignals(platform::StopSource stop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The serving loop has written its last line and removed its pid file. Windows ends a process
  // as soon as it has answered the session's end (or a console's close), so those answers wait
  // for this, for at most kFinishLimit.
  void Finished();

  static constexpr std::chrono::milliseconds kFinishLimit{5000};

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
