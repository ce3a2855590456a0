#!/usr/bin/env bash
# Builds the Linux package (scripts/package.sh) and checks it as a user's system would take it:
# its file list, owners and modes, its control fields, the user unit, the manual page, the
# program installed from it into a temporary root, lintian (no error allowed; warnings shown),
# and systemd-analyze verify on the unit where a systemd manager can be started (not in every
# container: then it says so and goes on). Ends 1 at the first check that fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
scripts/package.sh | tee "$tmp/package.log"
deb=$(tail -n 1 "$tmp/package.log")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
pass() { echo "ok: $*"; }

# Paths, modes and owners: exactly these, nothing more.
expected="drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/morvanta-helper
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/systemd/
drwxr-xr-x root/root ./usr/lib/systemd/user/
-rw-r--r-- root/root ./usr/lib/systemd/user/morvanta-helper.service
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/morvanta-helper/
-rw-r--r-- root/root ./usr/share/doc/morvanta-helper/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/morvanta-helper/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/morvanta-helper.1.gz"
actual=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | sort -k3)
if [ "$actual" = "$(sort -k3 <<<"$expected")" ]; then
  pass "file list, modes and owners"
else
  fail "file list, modes or owners differ:"
  diff <(sort -k3 <<<"$expected") <(printf '%s\n' "$actual") >&2 || true
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = morvanta-helper ] && [ "$(field Version)" = "$version" ] &&
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] &&
  pass "control: morvanta-helper $version $(field Architecture)" ||
  fail "control: $(field Package) $(field Version) $(field Architecture), want $version"
depends=$(field Depends)
# The libraries the program links or loads on first use (ICU, libcurl), by name without the
# soname's number (that changes with the Debian release).
for library in libc6 libicu libfontconfig libstdc++ libcurl; do
  [[ ", $depends" == *", $library"* ]] || fail "Depends lacks $library: $depends"
done
pass "Depends: $depends"
installed_size=$(field Installed-Size)
[[ "$installed_size" =~ ^[0-9]+$ ]] || fail "Installed-Size is '$installed_size'"

dpkg -x "$deb" "$tmp/root"
unit=$tmp/root/usr/lib/systemd/user/morvanta-helper.service
unit_ok=1
for line in "ExecStart=/usr/bin/morvanta-helper --serve" "Restart=on-failure" \
  "WantedBy=default.target" "Documentation=man:morvanta-helper(1)"; do
  grep -qxF "$line" "$unit" || { fail "the unit has no line '$line'"; unit_ok=0; }
done
[ "$(grep -c '^ExecStart=' "$unit")" = 1 ] || { fail "the unit has more than one ExecStart"; unit_ok=0; }
[ $unit_ok = 0 ] || pass "unit: ExecStart, Restart, WantedBy, Documentation"

program=$tmp/root/usr/bin/morvanta-helper
if readelf -S "$program" | grep -qE '\.symtab|\.debug_'; then
  fail "the program still has its symbols or debugging information"
else
  pass "the program is stripped ($(stat -c %s "$program") bytes)"
fi
# ICU is loaded on first use, so that a start that needs no text outside ASCII maps none of it;
# the package still depends on it (checked above).
if readelf -d "$program" | grep -q 'NEEDED.*libicu'; then
  fail "the program links ICU at start: $(readelf -d "$program" | grep -o 'libicu[^]]*' | xargs)"
else
  pass "the program loads ICU on first use, not at start"
fi
out=$("$program" --version) && [ "$out" = "$version" ] && pass "installed program: --version $out" ||
  fail "installed program: --version gave '$out'"
help=$("$program" --help) && [[ "$help" == "Usage: morvanta-helper [options]"* ]] &&
  [[ "$help" == *"systemctl --user enable --now morvanta-helper"* ]] &&
  pass "installed program: --help" || fail "installed program: --help"

# The page in the package is the one the build wrote from the option table, and man reads it
# without a complaint.
page=$tmp/root/usr/share/man/man1/morvanta-helper.1.gz
cmp -s <(zcat "$page") build/native/packaging/morvanta-helper.1 ||
  fail "the packaged manual page is not the build's"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
[ -z "$warnings" ] && pass "manual page reads without warnings" ||
  fail "man warns about the page: $warnings"
for option in $("$program" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p'); do
  zcat "$page" | grep -qF "${option//-/\\-}" || fail "the manual page lacks $option"
done

echo "lintian:"
report=$(lintian --display-level ">=pedantic" "$deb" 2>&1 | grep -v 'running with root privileges' || true)
printf '%s\n' "${report:-  (nothing)}" | sed 's/^/  /'
if grep -q '^E:' <<<"$report"; then
  fail "lintian reports errors"
else
  pass "lintian: no error"
fi

# systemd-analyze checks the unit as a user manager would load it; the man page it names must be
# found (MANPATH points into the package), and so must the program, which is the package's
# copy here. A manager cannot start in every container: a known-good unit tells which case this is.
runtime=$tmp/runtime
mkdir -m 0700 "$runtime"
printf '[Service]\nExecStart=/bin/true\n' >"$tmp/mh-probe.service"
if probe=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user --man=no verify \
  "$tmp/mh-probe.service" 2>&1); then
  sed "s|^ExecStart=/usr/bin/|ExecStart=$tmp/root/usr/bin/|" "$unit" >"$tmp/morvanta-helper.service"
  if verify=$(XDG_RUNTIME_DIR=$runtime MANPATH=$tmp/root/usr/share/man \
    systemd-analyze --user verify "$tmp/morvanta-helper.service" 2>&1) && [ -z "$verify" ]; then
    pass "systemd-analyze --user verify: no complaint"
  else
    fail "systemd-analyze --user verify: $verify"
  fi
else
  echo "skipped: systemd-analyze cannot start a user manager here ($(head -n 1 <<<"$probe"))"
fi

[ $failed = 0 ] || exit 1
echo "The package passes: $deb (installed size $installed_size KiB," \
  "$(( ($(stat -c %s "$deb") + 1023) / 1024 )) KiB to download)"
