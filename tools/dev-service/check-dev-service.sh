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

# A later version published while the service runs: the next refresh takes the re-signed
# catalogue, which lists it with the digest of the package now served. The first version is
# published back afterwards (its package and catalogue come back byte for byte), so the
# build's content is what the maker made for the end-to-end tests and the client.
published=$build/dev-service/www/talvoren-games/marea-de-cristal/marea-de-cristal-2.1.0.zip
republish() {
  bash "$here/dev-service.sh" "$build" publish marea-de-cristal 2.0.1 >/dev/null
  rm -f "$published"
}
trap 'republish; bash "$here/dev-service.sh" "$build" stop; wine_env_down' EXIT
bash "$here/dev-service.sh" "$build" publish marea-de-cristal 2.1.0 >/dev/null
digest=$(sha256sum "$published" | cut -d' ' -f1)
wine "$build/bin/dev-service-check.exe" 'C:\dev-service-check' marea-de-cristal 2.1.0 "$digest" \
  </dev/null
