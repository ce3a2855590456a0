// The serving loop as the program runs it (run): serveUntil with the real collaborators, inside
// the stop signals, its terminal lines written to standard error (WriteToTerminal). The modes
// call run through ModeSeams (wired in service_wiring.cpp); main.cpp reaches it that way only.
#pragma once

#include <memory>
#include <string>

#include "app/app.h"

namespace app {

struct FirstScanStart;

// Serves until an interrupt or termination request (on Windows also the session's end or a
// close request): the stop signals are watched around serveUntil. The first scan takes what
// started began ahead of it, when given (StartFirstScan, service_wiring.h).
void run(app& a, bool open, const std::string& fontsPage,
         std::shared_ptr<FirstScanStart> started = nullptr);

// Writes line and a line break to standard error, at once (the terminal's lines).
void WriteToTerminal(const std::string& line);

}  // namespace app
