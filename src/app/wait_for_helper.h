// After set-up has started the login item: whether a helper answers on the ports in time
// (WaitForHelper), and whether a helper that answers is this same program (SameProgram). The
// modes (modes.cpp) call both; the real probe, clock and sleep are wired in service_wiring.cpp
// (RealWaitSeams), and the tests give a clock of their own.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "service/hello.h"

namespace app {

// Whether a hello shows this same program: kind "app" and this version.
bool SameProgram(const service::Hello& hello);

struct WaitSeams {
  // The Hello of the first helper answering on ports within the time-out (service::Running).
  std::function<std::optional<service::Hello>(const std::vector<uint16_t>&,
                                              std::chrono::milliseconds)>
      running;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Probes ports (1.5 s per port) every 300 ms until limit has passed; yes as soon as a helper
// answers that is not an app of another version. An attempt under way runs to its end, so the
// wait may pass limit by one attempt.
bool WaitForHelper(const std::vector<uint16_t>& ports, std::chrono::milliseconds limit,
                   const WaitSeams& seams);

}  // namespace app
