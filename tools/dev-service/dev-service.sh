#!/usr/bin/env bash
# The development deployment's hosts on this machine: one HTTPS server on 127.0.0.1:443 for
# "localhost", serving the signed games catalogue, the catalogue games' packages and the
# flagship's package (tools/dev-service/README.md).
#
#   dev-service.sh BUILD_DIR [start]   build the content if it is stale, make the Wine prefix
#                                      (WINEPREFIX, prefix running) trust the service's CA,
#                                      start the server and wait until it answers
#   dev-service.sh BUILD_DIR stop      stop the server started for BUILD_DIR
#   dev-service.sh BUILD_DIR publish ID VERSION
#                                      publish a later version of a catalogue game: its package
#                                      at talvoren-games/ID/ID-VERSION.zip and the catalogue's
#                                      line for it replaced and signed again, while the server
#                                      runs (the client's next catalogue refresh sees it)
#
# Leaves behind, under BUILD_DIR/dev-service/:
#   www/                         what is served (made by make-dev-content.py through the build's
#                                dev-service-content target, with the flagship's digest the client
#                                is built with)
#   content.stamp                the flagship package's digest and size, when content was made
#   tls/ca.pem ca.der server.pem server.key   throwaway CA and "localhost" certificate
#   server.log                   one line per request; server.out: the server's own output
#   server.pid                   the server's pid
#
# Port 443 needs root (or CAP_NET_BIND_SERVICE). The test suite's server uses it too: run one
# of them in a network namespace of its own (unshare --net, then 'ip link set lo up').
set -euo pipefail
usage="usage: dev-service.sh BUILD_DIR [start|stop|publish ID VERSION]"
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
build=$(cd "$1" && pwd)
action=${2:-start}
here=$(cd "$(dirname "$0")" && pwd)
tools=$(dirname "$here")
state=$build/dev-service
www=$state/www
tls=$state/tls
stamp=$state/content.stamp
pidfile=$state/server.pid

. "$tools/https-test-server/server-control.sh"

if [ "$action" = stop ]; then
  https_stop_server "$pidfile"
  exit 0
fi
# Needs no server: the files change beneath it and it serves the new ones. The maker's next
# full run (a rebuild of the content) brings every game back to its first version.
if [ "$action" = publish ]; then
  [ $# -eq 4 ] || { echo "$usage" >&2; exit 2; }
  [ -f "$www/downloads/windows/games-catalog-v1.txt" ] || {
    echo "dev-service: no content in $www yet; start the service first" >&2; exit 1; }
  exec python3 "$here/make-dev-content.py" --test-game "$build/bin/test-game.exe" --out "$www" \
    --publish "$3" "$4"
fi
[ "$action" = start ] || { echo "dev-service: unknown action '$action'" >&2; exit 2; }

trust=$build/bin/trust-test-ca.exe
if [ ! -f "$trust" ]; then
  echo "dev-service: $trust is missing; build it first:" >&2
  echo "  cmake --build $build --target trust-test-ca" >&2
  exit 1
fi
[ -n "${WINEPREFIX:-}" ] || { echo "dev-service: set WINEPREFIX to the client's prefix" >&2; exit 1; }

# Content -------------------------------------------------------------------------------------
# The build makes it, together with the flagship digest the client is built with: one maker run
# for both, so they always agree.
if ! cmake --build "$build" --target dev-service-content >/dev/null; then
  echo "dev-service: the development content could not be built (target dev-service-content," >&2
  echo "dev-service: made with the development profile and the test tools)" >&2
  exit 1
fi

# Certificates --------------------------------------------------------------------------------
https_certificates "$tls" "TALVOREN development service CA"
wine "$trust" "$(winepath -w "$tls/ca.der")" </dev/null

# Server --------------------------------------------------------------------------------------
https_stop_server "$pidfile"
if https_port_in_use 443; then
  echo "dev-service: 127.0.0.1:443 is taken (a test run's server?); not starting." >&2
  echo "dev-service: run the client in a network namespace of its own:" >&2
  echo "dev-service:   unshare --net sh -c 'ip link set lo up && bash tools/run-client.sh'" >&2
  exit 1
fi

if ! https_start_server "$www" "$tls" "$state" "$pidfile" --https-port 443 --no-http; then
  echo "dev-service: the server did not come up; see $state/server.out" >&2
  https_stop_server "$pidfile"
  exit 1
fi

# Loopback is too fast to watch: the large package trickles in at about 4 MiB/s.
if [ "${DEV_SERVICE_TRICKLE:-1}" = 1 ]; then
  big=$(sed -n 's/^big_package=//p' "$stamp")
  if [ -n "$big" ]; then
    curl -fsS --cacert "$tls/ca.pem" -X POST https://localhost/__control \
      -d "{\"op\":\"script\",\"path\":\"/$big\",\"steps\":[{\"trickle_bytes\":262144,\"trickle_ms\":60,\"times\":0}]}" \
      >/dev/null
  fi
fi

echo "dev-service: serving $www on https://localhost/ (pid $(cat "$pidfile"), log $state/server.log)"
