# Sourced (never run) by scripts/test.sh and scripts/wine-run: the Wine settings of the windows
# build's tests, and their prefix, made once without Mono and Gecko (which cannot be downloaded
# here). The prefix is build/windows/wineprefix unless MH_WINEPREFIX names another.
mh_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export MH_WINEPREFIX=${MH_WINEPREFIX:-$mh_root/build/windows/wineprefix}
export WINEPREFIX=$MH_WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Tests started at once on a fresh prefix: the first makes it, the others wait for it. The
  # registry files are written when the server ends, hence the wait for it.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver -w
    fi
  ) 9>"$WINEPREFIX/.mh-init.lock"
fi
