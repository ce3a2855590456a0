#!/usr/bin/env bash
# Builds the Linux package from the native build:
#   build/package/morvanta-helper_<version>_<arch>.deb
# It builds the program and its packaging files, stages the `helper` component of the install
# rules (cmake/packaging.cmake) under /usr, strips the program, finds the libraries it needs with
# dpkg-shlibdeps, writes the control file and packs the tree with dpkg-deb. The last line it
# prints is the package's path.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
say() { printf '== %s\n' "$*"; }

say "Checking the Debian packages the build needs"
scripts/deps.sh package

say "Building the program and its manual page (native preset)"
cmake --preset native >/dev/null
cmake --build --preset native --target morvanta_helper packaging_files

build=build/native
out=build/package
root=$out/root
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
changelog=src/desktop/packaging/changelog
if [ "$(dpkg-parsechangelog -l "$changelog" -S Version)" != "$version" ]; then
  echo "$changelog: its newest entry is $(dpkg-parsechangelog -l "$changelog" -S Version)," \
    "the project is $version: add an entry for $version first" >&2
  exit 1
fi

say "Staging the files under /usr in $root"
rm -rf "$root"
DESTDIR="$PWD/$root" cmake --install "$build" --component helper --prefix /usr >/dev/null
# The native build keeps its debugging information (RelWithDebInfo); the package does not.
strip --strip-unneeded --remove-section=.comment --remove-section=.note \
  "$root/usr/bin/morvanta-helper"
# Modes as Debian wants them, whatever the umask of the one who builds.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/morvanta-helper"

say "Finding the libraries the program needs (dpkg-shlibdeps)"
# dpkg-shlibdeps reads debian/control of the folder it runs in: give it a minimal one.
shlibs=$out/shlibs
rm -rf "$shlibs" && mkdir -p "$shlibs/debian"
printf 'Source: morvanta-helper\n\nPackage: morvanta-helper\nArchitecture: any\n' \
  >"$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "$PWD/../root/usr/bin/morvanta-helper" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# ICU and libcurl are loaded when the program first needs them (src/platform/text_posix.cpp,
# http_client_posix.cpp), so dpkg-shlibdeps does not see them; their dependencies come from the
# same shlibs entries dpkg-shlibdeps would read: the package that holds the library the program
# opens, and what its shlibs file says of that library and version.
loaded_depends() { # library (as in shlibs), its soname's version
  local file package entry
  file=$(ldconfig -p | awk -v name="$1.so.$2" '$1 == name { print $NF; exit }')
  [ -n "$file" ] || { echo "$1.so.$2 is not installed" >&2; return 1; }
  package=$(dpkg -S "$(readlink -f "$file")" | cut -d: -f1)
  entry=$(dpkg-query --control-show "$package" shlibs |
    awk -v lib="$1" -v v="$2" '$1 == lib && $2 == v { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }')
  [ -n "$entry" ] || { echo "no shlibs entry for $1 $2 in $package" >&2; return 1; }
  printf '%s' "$entry"
}
depends="$depends, $(loaded_depends libicuuc "$(pkg-config --modversion icu-uc | cut -d. -f1)")"
depends="$depends, $(loaded_depends libcurl 4)"

# Installed-Size as dpkg counts it: each file's size in KiB rounded up, one for everything else.
installed_size=$(find "$root" -path "$root/DEBIAN" -prune -o -mindepth 1 -printf '%y %s\n' |
  awk '$1 == "f" { n += int(($2 + 1023) / 1024); next } { n += 1 } END { print n }')

mkdir -p "$root/DEBIAN"
control=$(<src/desktop/packaging/control.in)
control=${control//@VERSION@/$version}
control=${control//@ARCH@/$arch}
control=${control//@INSTALLED_SIZE@/$installed_size}
control=${control//@DEPENDS@/$depends}
printf '%s\n' "$control" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb=$out/morvanta-helper_${version}_${arch}.deb
say "Packing $deb"
# The files' times are the last commit's, so that the same tree gives the same package.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
say "Built: installed size $installed_size KiB, package $(( ($(stat -c %s "$deb") + 1023) / 1024 )) KiB"
echo "$deb"
