#!/usr/bin/env bash
# The browser as the yardstick: times Chromium's own queryLocalFonts() and FontData.blob() against
# the helper's /v1/fonts and /v1/file from the same page, in interleaved rounds, and prints the
# ratios (tests/browser/yardstick.js). A benchmark: never part of the test command, never failing
# on a time. Usage: scripts/browser-yardstick.sh [native] [windows]; MH_YARDSTICK_LAUNCHES (fresh
# browsers, for the first calls) and MH_YARDSTICK_ROUNDS (rounds per browser) set the counts.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
MH_BROWSER_RUN=yardstick.js exec scripts/browser-test.sh "$@"
