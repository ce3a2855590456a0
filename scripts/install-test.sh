#!/usr/bin/env bash
# The program started by hand on Linux (tests/install_posix_test.cpp): it installs itself under a
# home of the test's own and starts the installed copy on the program's own ports, so the tests
# run in a network of their own, where nothing else on this machine listens or is reached. In the
# same namespace, empty folders of its own are mounted over /opt and /etc/systemd/user, so that
# the tests can install the package's program in a system tree and enable its unit for every
# user without touching this machine's (MH_SYSTEM_TREE, MH_SYSTEM_UNITS name them; without the
# mounts those cases are skipped).
# Usage: scripts/install-test.sh <native build folder>   (CTest runs it; 77: skipped)
set -euo pipefail
build=$(cd "${1:?native build folder}" && pwd)
if [ -z "${MH_PRIVATE_NETWORK:-}" ]; then
  inside=(env MH_PRIVATE_NETWORK=1 bash -c 'ip link set lo up && exec "$@"' -- "$0" "$@")
  mounts=(env MH_OWN_MOUNTS=1 "${inside[@]}")
  if unshare -nm true 2>/dev/null; then
    exec unshare -nm "${mounts[@]}"
  elif unshare -rnm true 2>/dev/null; then
    exec unshare -rnm "${mounts[@]}"
  elif unshare -n true 2>/dev/null; then
    exec unshare -n "${inside[@]}"
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn "${inside[@]}"
  fi
  echo "no network of its own to be had (unshare): skipped"
  exit 77
fi
# Mounts of this namespace alone (unshare makes them private), gone when the tests end; never
# made outside a mount namespace of this script's own.
if [ -n "${MH_OWN_MOUNTS:-}" ]; then
  if mount -t tmpfs -o mode=0755 mh-system-tree /opt 2>/dev/null; then
    export MH_SYSTEM_TREE=/opt
  fi
  if [ -d /etc/systemd/user ] &&
    mount -t tmpfs -o mode=0755 mh-system-units /etc/systemd/user 2>/dev/null; then
    export MH_SYSTEM_UNITS=/etc/systemd/user
  fi
fi
exec "$build/end_to_end_tests" --gtest_filter='InstallByHand*'
