// The real collaborators of the program's three seam records: the serving loop's (the local HTTP
// service, the catalogue with its saved copy, the site's lists, the 15 s wait, the browser), the
// wait for the login item's (the probe and the real clock) and the modes' (run, set-up, removal,
// the log). main.cpp takes the modes' record, run the serving loop's, and the modes' wiring the
// wait's; tests give fakes instead, but for the port tests, which serve for real.
#pragma once

#include "app/modes.h"
#include "app/serve.h"
#include "app/wait_for_helper.h"

namespace app {

// The real service, catalogue, site lists, 15 s wait and openURL.
ServeSeams RealServeSeams();

// The real probe (service::Running), steady clock and sleep.
WaitSeams RealWaitSeams();

// The real serving loop (run), set-up, wait for the login item, browser, removal and log.
ModeSeams RealModeSeams();

}  // namespace app
