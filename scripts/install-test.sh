#!/usr/bin/env bash
# The program started by hand on Linux (tests/install_posix_test.cpp): it installs itself under a
# home of the test's own and starts the installed copy on the program's own ports, so the tests
# run in a network of their own, where nothing else on this machine listens or is reached.
# Usage: scripts/install-test.sh <native build folder>   (CTest runs it; 77: skipped)
set -euo pipefail
build=$(cd "${1:?native build folder}" && pwd)
if [ -z "${MH_PRIVATE_NETWORK:-}" ]; then
  inside=(env MH_PRIVATE_NETWORK=1 bash -c 'ip link set lo up && exec "$@"' -- "$0" "$@")
  if unshare -n true 2>/dev/null; then
    exec unshare -n "${inside[@]}"
  elif unshare -rn true 2>/dev/null; then
    exec unshare -rn "${inside[@]}"
  fi
  echo "no network of its own to be had (unshare): skipped"
  exit 77
fi
exec "$build/end_to_end_tests" --gtest_filter='InstallByHand.*'
