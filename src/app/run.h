// run: the serving loop inside the stop signals; waitForHelper: whether the login item that
// set-up started answers in time. Both are called by the entry (main.cpp).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "service/hello.h"

namespace app {

// Serves until an interrupt or termination request (on Windows also the session's end or a
// close request): the stop signals are watched around serveUntil.
void run(app& a, bool open, const std::string& fontsPage);

// Writes line and a line break to standard error, at once (the terminal's lines).
void WriteToTerminal(const std::string& line);

// Whether a hello shows this same program: kind "app" and this version.
bool sameProgram(const service::Hello& hello);

struct WaitSeams {
  // The Hello of the first helper answering on ports within the time-out (service::Running).
  std::function<std::optional<service::Hello>(const std::vector<uint16_t>&,
                                              std::chrono::milliseconds)>
      running;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};
WaitSeams realWaitSeams();

// Probes ports (1.5 s per port) every 300 ms until limit has passed; yes as soon as a helper
// answers that is not an app of another version. An attempt under way runs to its end, so the
// wait may pass limit by one attempt.
bool waitForHelper(const std::vector<uint16_t>& ports, std::chrono::milliseconds limit,
                   const WaitSeams& seams);

}  // namespace app
