#!/usr/bin/env bash
# Runs the dialog tests of the Windows build under Xvfb, once each in English, Spanish and
# Chinese, and takes a screenshot of each dialog into <build>/screenshots/<language>/ for a person
# to look at. One Wine prefix of their own, made once and kept in the build folder (its
# wineserver then belongs to this display); the language is given to each test process.
# Usage: scripts/dialog-tests.sh <windows build folder>   (CTest runs it)
set -euo pipefail
build=$(cd "${1:?windows build folder}" && pwd)
if [ -z "${MH_UNDER_XVFB:-}" ]; then
  exec env MH_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export WINEPREFIX=$build/wineprefix-dialogs WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
fi
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine's own fonts (Debian's fonts-wine: Tahoma, the dialog font, and Marlett, the frame's
# buttons) in the Windows fonts folder, where a Windows installation has them.
cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# The test machine's registry, never the product's (a real Windows has its own window manager and
# Chinese fonts):
# - Wine draws the windows' frames itself. With no window manager on the display, each window
#   Wine leaves to one waits two seconds for it when the window closes.
# - The Chinese fonts of a Chinese Windows (SimSun, Microsoft YaHei; the dialog font and Tahoma
#   link to them) are Debian's Noto Sans CJK here, so the Chinese texts show as glyphs, not boxes.
cat >"$WINEPREFIX/test-machine.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"SimSun"="Noto Sans CJK SC"
"NSimSun"="Noto Sans CJK SC"
"Microsoft YaHei"="Noto Sans CJK SC"
"Microsoft YaHei UI"="Noto Sans CJK SC"
REG
wine regedit /S "Z:${WINEPREFIX//\//\\}\\test-machine.reg" </dev/null >/dev/null 2>&1
status=0
for run in en:en_US.UTF-8 es:es_ES.UTF-8 zh:zh_CN.UTF-8; do
  code=${run%%:*} locale=${run#*:}
  shots=$build/screenshots/$code
  rm -rf "$shots" && mkdir -p "$shots"
  # Each dialog writes <name>.ready when it shows and waits for <name>.png.
  LANG=$locale LC_ALL=$locale MH_EXPECT_LANGUAGE=$code MH_SCREENSHOT_DIR="Z:${shots//\//\\}" \
    wine "$build/windows_tests.exe" --gtest_filter='DialogUnderXvfb.*' </dev/null &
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
