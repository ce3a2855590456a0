// The real collaborators of the program's three seam records: the serving loop's (the local HTTP
// service, the catalogue with its saved copy, the site's lists, the 15 s wait, the browser), the
// wait for the login item's (the probe and the real clock) and the modes' (run, set-up, removal,
// the log). main.cpp takes the modes' record (and begins the first scan with StartFirstScan), run
// the serving loop's, and the modes' wiring the wait's; tests give fakes instead, but for the port
// tests, which serve for real.
#pragma once

#include <memory>

#include "app/modes.h"
#include "app/serve.h"
#include "app/wait_for_helper.h"

namespace app {

// What the serving loop's first scan begun ahead of it: fontconfig's listing, and the saved list
// answer read with its files' stamps (catalogue::AnswerStore). The first list answer of a start
// after which nothing changed waits for those alone.
struct FirstScanStart;

// Begins, for the data folder and fonts of env, what the first scan needs first. main.cpp calls
// it as soon as it knows it will serve, before the log, the pid file and the port are made, which
// are then made beside it; the serving loop's scan takes it through RealServeSeams.
std::shared_ptr<FirstScanStart> StartFirstScan(const catalogue::Env& env);

// The real service, catalogue, site lists, 15 s wait and openURL; the first scan takes what
// started began (when it was begun for the scan's own data folder), or begins it itself.
ServeSeams RealServeSeams(std::shared_ptr<FirstScanStart> started = nullptr);

// The real probe (service::Running), steady clock and sleep.
WaitSeams RealWaitSeams();

// The real serving loop (run, its first scan begun by started when given), set-up, wait for the
// login item, browser, removal and log.
ModeSeams RealModeSeams(std::shared_ptr<FirstScanStart> started = nullptr);

}  // namespace app
