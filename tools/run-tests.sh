#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine on a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

. "$root/tools/wine-env.sh"
if [ -z "${TALVOREN_TEST_NETNS:-}" ]; then
  "$root/tools/install-deps.sh"
  # The loopback test servers use fixed ports: two test runs on one machine never meet.
  reexec_in_own_netns TALVOREN_TEST_NETNS "$0" "$@"
fi

"$root/tools/build.sh"

WINE_ENV_OWN_DISPLAY=1
rm -rf "$build/wineprefix-test"
wine_env_up "$build/wineprefix-test"
stop_test_services() {
  # Servers started by the prefix.d scripts leave their pids here.
  for pidfile in "$build"/*.pid; do
    [ -e "$pidfile" ] || continue
    kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
  done
  wine_env_down
}
trap stop_test_services EXIT
"$root/tools/prepare-test-prefix.sh" "$build"

cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
