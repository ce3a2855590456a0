// The modes of a start after --version and --list: removal, handing over to the same version
// that already answers, the login item (--serve), and install-and-serve for a start by hand.
// main.cpp calls StartModes with the real collaborators (RealModeSeams, service_wiring.h); its
// tests give fakes.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/log.h"
#include "desktop/context.h"
#include "desktop/integration.h"
#include "service/hello.h"

namespace app {

struct ModeSeams {
  std::function<std::optional<service::Hello>(const std::vector<uint16_t>&,
                                              std::chrono::milliseconds)>
      running;  // service::Running
  std::function<void(app&, bool open, const std::string& fontsPage)> run;
  std::function<std::expected<desktop::Installed, std::string>(app&)> setUp;
  std::function<bool(const std::vector<uint16_t>&, std::chrono::milliseconds)> waitForHelper;
  std::function<void(const std::string&)> openURL;
  std::function<desktop::Removal(app&)> removeApp;
  std::function<void(app&, const std::string&, const service::Hello&, bool open)> whileRunning;
  std::function<std::shared_ptr<Logger>(const std::optional<std::string>& path)> openLog;
  std::function<std::shared_ptr<Logger>()> standardError;
  // The terminal the program was started from (see terminal.h): whether there is one, and how a
  // line is written there.
  bool terminal = false;
  std::function<void(const std::string&)> tell;
};

// What the desktop integration needs of a: its site, environment and --quiet, and a log that
// writes to a.log (when the mode has set one by then).
desktop::Context ContextOf(const app& a);

// Builds the app record from options and env and does what this start does; gives the exit
// status (always 0: every mode that gets here ends normally).
int StartModes(const CommandLine& options, catalogue::Env env, const ModeSeams& seams);

}  // namespace app
