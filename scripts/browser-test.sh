#!/usr/bin/env bash
# Runs the browser tests: headless Chromium and Firefox (Debian's) load the test site, which reads,
# loads and draws the helper's fonts directly and through the bridge, against the native build's
# --serve and the Windows build's --serve under Wine. Installs puppeteer-core from the committed
# lock file when it is missing. Usage: scripts/browser-test.sh [native] [windows]
# (default: each build whose binary exists). Screenshots go to build/browser/. The binaries come from
# build/<build>/, or from $MH_BUILD_DIR/<build>/ when set (binaries built in another checkout); the
# Wine prefix is this checkout's build/windows/wineprefix (scripts/wine-prefix.sh). MH_BROWSER_RUN
# names another runner in tests/browser/ (scripts/browser-yardstick.sh sets it).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
dir=tests/browser
if [ ! -f "$dir/node_modules/puppeteer-core/package.json" ]; then
  (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

bin=${MH_BUILD_DIR:-build}
builds=("$@")
if [ ${#builds[@]} -eq 0 ]; then
  [ -x "$bin/native/morvanta-helper" ] && builds+=(native)
  [ -f "$bin/windows/Morvanta Helper.exe" ] && builds+=(windows)
fi
if [ ${#builds[@]} -eq 0 ]; then
  echo "no build to test: run scripts/build.sh native (and windows) first" >&2
  exit 1
fi

args=()
for b in "${builds[@]}"; do
  args+=(--build "$b")
  if [ "$b" = windows ]; then
    source scripts/wine-prefix.sh
    # The Windows helper makes a hidden window (its stop watcher), which Wine makes only with a
    # display; the browsers themselves run headless and need none.
    source scripts/xvfb.sh
    start_display
    wineserver -p # one server for the run, stopped again below
    trap 'wineserver -k 2>/dev/null || true; [ -z "$xvfb_pid" ] || kill "$xvfb_pid"' EXIT
  fi
done
node "$dir/${MH_BROWSER_RUN:-run.js}" "${args[@]}"
