#!/usr/bin/env bash
# Checks the development service end to end with the client's own code: starts it in a network
# namespace of its own (as root) on a fresh Wine prefix, then dev-service-check.exe fetches the
# catalogue, installs every game and the flagship, and starts each one.
# Usage: check-dev-service.sh BUILD_DIR (built with the test tools: dev-service-check,
# dev-service-content, tar-stand-in, trust-test-ca, test-game).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: check-dev-service.sh BUILD_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../wine-env.sh"
reexec_in_own_netns TALVOREN_CHECK_NETNS "$0" "$@"
build=$(cd "$1" && pwd)

WINE_ENV_OWN_DISPLAY=1
rm -rf "$build/wineprefix-dev-check"
wine_env_up "$build/wineprefix-dev-check"
trap 'bash "$here/dev-service.sh" "$build" stop; wine_env_down' EXIT
cp "$build/bin/tar.exe" "$WINEPREFIX/drive_c/windows/system32/tar.exe"
# No trickling: the check wants the packages at loopback speed.
DEV_SERVICE_TRICKLE=0 bash "$here/dev-service.sh" "$build"
wine "$build/bin/dev-service-check.exe" 'C:\dev-service-check' </dev/null
