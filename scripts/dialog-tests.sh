#!/usr/bin/env bash
# Runs the Windows build's tests that need Wine's desktop, under Xvfb and in a network of their
# own, in a Wine prefix of their own made once and kept in the build folder:
#   dialogs        the running dialog, its confirmation and the removal box, once each in
#                  English, Spanish and Chinese, with a screenshot of each dialog into
#                  <build>/screenshots/<language>/ for a person to look at;
#   start-by-hand  the program started as a user starts it: from a download, again while it
#                  runs, and removed from Windows' list of programs;
#   start-by-hand-late-pages  the same with a browser that records each page 3 s after it is
#                  asked to open it, as a busy machine does, where the tests must count every
#                  page against the step that opened it.
# The private network lets the login item serve on the program's own ports without meeting
# anything else on this machine; its wineserver, which owns the sockets, is started inside it.
# Usage: scripts/dialog-tests.sh <windows build folder> dialogs|start-by-hand|start-by-hand-late-pages
#        (CTest runs it)
set -euo pipefail
build=$(cd "${1:?windows build folder}" && pwd)
what=${2:?dialogs, start-by-hand or start-by-hand-late-pages}
late=0
if [ "$what" = start-by-hand-late-pages ]; then
  what=start-by-hand late=3
fi
if [ -z "${MH_IN_PRIVATE_NETWORK:-}" ]; then
  inside=(env MH_IN_PRIVATE_NETWORK=1 bash -c 'ip link set lo up && exec "$@"' --
    xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@")
  if unshare -n true 2>/dev/null; then
    exec unshare -n "${inside[@]}"
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn "${inside[@]}"
  fi
  [ "$what" = dialogs ] || { echo "no network of its own to be had (unshare): skipped"; exit 77; }
  exec env MH_IN_PRIVATE_NETWORK=0 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export WINEPREFIX=$build/wineprefix-dialogs WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A server of this prefix left from an earlier run would be outside this network.
wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  # wineboot returns before the new prefix is finished: wait for its processes to end.
  wineserver -w
fi
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine's own fonts (Debian's fonts-wine: Tahoma, the dialog font, and Marlett, the frame's
# buttons) in the Windows fonts folder, where a Windows installation has them.
cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# The browser Wine opens web pages with only writes down each address it is given (late
# seconds after it is started).
opened=$WINEPREFIX/opened-pages.txt
cat >"$WINEPREFIX/open-page.sh" <<SH
#!/bin/sh
sleep $late
printf '%s\n' "\$@" >>'$opened'
SH
chmod +x "$WINEPREFIX/open-page.sh"
# The test machine's registry, never the product's (a real Windows has its own window manager,
# Chinese fonts and browser):
# - Wine draws the windows' frames itself. With no window manager on the display, each window
#   Wine leaves to one waits two seconds for it when the window closes.
# - The Chinese fonts of a Chinese Windows (SimSun, Microsoft YaHei; the dialog font and Tahoma
#   link to them) are Debian's Noto Sans CJK here, so the Chinese texts show as glyphs, not boxes.
# - Pages open in the recording browser above.
cat >"$WINEPREFIX/test-machine.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"SimSun"="Noto Sans CJK SC"
"NSimSun"="Noto Sans CJK SC"
"Microsoft YaHei"="Noto Sans CJK SC"
"Microsoft YaHei UI"="Noto Sans CJK SC"

[HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser]
"Browsers"="$WINEPREFIX/open-page.sh"
REG
wine regedit /S "Z:${WINEPREFIX//\//\\}\\test-machine.reg" </dev/null >/dev/null 2>&1 ||
  { echo "the test machine's registry could not be applied" >&2; exit 1; }

# The processes of this prefix that run the program, by their Linux ids.
programs_left() {
  local pid
  for pid in $(pgrep -f 'Morvanta Helper\.exe' || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
      echo "$pid"
  done
  return 0
}

if [ "$what" = start-by-hand ]; then
  status=0
  MH_PRIVATE_NETWORK=1 MH_OPENED_PAGES="Z:${opened//\//\\}" \
    wine "$build/desktop_tests.exe" --gtest_filter='StartByHandUnderWine.*' </dev/null || status=1
  # Whatever the tests did, they leave no login item, Run value or Uninstall key behind.
  for _ in $(seq 50); do [ -z "$(programs_left)" ] && break; sleep 0.1; done
  if [ -n "$(programs_left)" ]; then
    echo "the program still runs after the tests: $(programs_left)" >&2
    status=1
  fi
  if wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvantaHelper' \
      </dev/null >/dev/null 2>&1; then
    echo "the Uninstall key is left behind" >&2
    status=1
  fi
  if wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v 'Morvanta Helper' \
      </dev/null >/dev/null 2>&1; then
    echo "the Run value is left behind" >&2
    status=1
  fi
  exit $status
fi

status=0
for run in en:en_US.UTF-8 es:es_ES.UTF-8 zh:zh_CN.UTF-8; do
  code=${run%%:*} locale=${run#*:}
  shots=$build/screenshots/$code
  rm -rf "$shots" && mkdir -p "$shots"
  # Each dialog writes <name>.ready when it shows and waits for <name>.png.
  LANG=$locale LC_ALL=$locale MH_EXPECT_LANGUAGE=$code MH_SCREENSHOT_DIR="Z:${shots//\//\\}" \
    wine "$build/desktop_tests.exe" --gtest_filter='DialogUnderXvfb.*' </dev/null &
  test=$!
  while kill -0 "$test" 2>/dev/null; do
    for ready in "$shots"/*.ready; do
      [ -e "$ready" ] || continue
      name=$(basename "$ready" .ready)
      sleep 0.3  # let the dialog finish drawing
      import -window root "$shots/$name.tmp.png" && mv "$shots/$name.tmp.png" "$shots/$name.png"
      rm -f "$ready"
    done
    sleep 0.1
  done
  wait "$test" || { echo "dialog tests failed in $locale" >&2; status=1; }
done
echo "screenshots in $build/screenshots"
exit $status
