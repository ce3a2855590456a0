#!/usr/bin/env bash
# Installs the Debian packages a build or test run needs, when any is missing. Idempotent and quiet
# on success. Usage: scripts/deps.sh [build|test|package]
set -euo pipefail
build=(cmake ninja-build g++ lld pkg-config libboost1.81-dev nlohmann-json3-dev libicu-dev
  libcurl4-openssl-dev libfontconfig-dev fontconfig googletest libgtest-dev libgmock-dev
  libbenchmark-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  # ctags reads the sources' names for the unity batches (cmake/unity.cmake).
  universal-ctags)
# Tests add Wine for the Windows binaries, clang-tidy 19 for the naming rule (scripts/check-names.sh
# says why not Debian's default 14), clang for the fuzz target, and real font files of the
# kinds users have: TrueType, variable OpenType, big collections, Type 1, PCF bitmaps, WOFF/WOFF2.
# The dialogs under Wine show in Wine's own fonts (fonts-wine) and, in Chinese, Noto Sans CJK;
# the program's own start runs in a network of its own (iproute2 brings its loopback up).
test=(wine wine64 clang-tidy-19 xvfb clang-16 libclang-rt-16-dev fonts-dejavu-core fonts-liberation2 fonts-cantarell
  fonts-inter-variable fonts-noto-cjk fonts-urw-base35 xfonts-base fonts-font-awesome
  icoutils librsvg2-bin python3 python3-fonttools xauth imagemagick locales fonts-wine iproute2
  # The Linux autostart entry is checked by the freedesktop validator.
  desktop-file-utils
  # The browser tests: Debian's browsers (headless, no display needed) and Node for puppeteer-core.
  chromium firefox-esr nodejs)
# The Linux package: built (dpkg-shlibdeps), checked (lintian, systemd-analyze for the user unit,
# man for the manual page). `scripts/deps.sh package` installs only these and the build's.
package=(dpkg-dev lintian systemd man-db desktop-file-utils)
# The dialogs are tested in Spanish and Chinese as well as English: Wine takes the user's language
# from LANG, which needs the locale to exist.
locales=(es_ES.UTF-8 zh_CN.UTF-8 en_US.UTF-8)
want=("${build[@]}")
[ "${1:-build}" = test ] && want+=("${test[@]}")
[ "${1:-build}" = test ] || [ "${1:-build}" = package ] && want+=("${package[@]}")
# npm comes with some nodejs builds; Debian's own nodejs needs the npm package beside it.
[ "${1:-build}" = test ] && ! command -v npm >/dev/null 2>&1 && want+=(npm)

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
make_locales() {
  [ "${1:-build}" = test ] || return 0
  local have need=()
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  for l in "${locales[@]}"; do
    echo "$have" | grep -qx "$(echo "$l" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')" || need+=("$l")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  for l in "${need[@]}"; do
    $sudo sed -i -E "s/^# *($l UTF-8)/\1/" /etc/locale.gen
  done
  $sudo locale-gen >/dev/null
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -eq 0 ]; then
  make_locales "${1:-build}"
  exit 0
fi

log=$(mktemp)
if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "could not install: ${missing[*]}" >&2
  exit 1
fi
rm -f "$log"
make_locales "${1:-build}"
