#!/usr/bin/env bash
# Starts the loopback HTTPS test server for this build folder and makes the Wine prefix trust
# its throwaway CA. Usage: 10-https-test-server.sh BUILD_DIR (WINEPREFIX set, prefix running).
#
# Ports 443, 8443 and 80 on 127.0.0.1 need root (or CAP_NET_BIND_SERVICE). Two test runs on
# one machine collide on those ports unless each runs in its own network namespace.
#
# Leaves behind, under BUILD_DIR/https-test-server/:
#   ca.pem ca.der server.pem server.key   test CA and "localhost" certificate (made once)
#   www/                                  the document folder the server serves
#   server.info                           what tests read to find the server (see README.md)
#   server.log                            one line per request
# and the server's pid in BUILD_DIR/https-test-server.pid (tools/run-tests.sh stops it).
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
state=$build/https-test-server
pidfile=$build/https-test-server.pid

mkdir -p "$state/www"
rm -f "$state/server.info"
# Test sites left by test programs that were killed (a finished test removes its own).
rm -rf "$state"/www/site-*

. "$here/https-test-server/server-control.sh"

https_certificates "$state" "TALVOREN throwaway test CA"
wine "$build/bin/trust-test-ca.exe" "$(winepath -w "$state/ca.der")" </dev/null
https_stop_server "$pidfile"

for port in 443 8443 80; do
  if https_port_in_use "$port"; then
    echo "https-test-server: 127.0.0.1:$port is taken (another test run?); not starting." >&2
    echo "https-test-server: tests that need it will fail. Run each test run in its own" >&2
    echo "https-test-server: network namespace (unshare --net, then 'ip link set lo up')." >&2
    exit 0
  fi
done

if ! https_start_server "$state/www" "$state" "$state" "$pidfile"; then
  echo "https-test-server: did not come up; see $state/server.out" >&2
  exit 1
fi

# Tests read this (Windows paths through the Z: drive).
{
  echo "host=localhost"
  echo "https_port=443"
  echo "https_other_port=8443"
  echo "http_port=80"
  echo "control=http://127.0.0.1:80/__control"
  echo "document_root=$(winepath -w "$state/www")"
  echo "ca_der=$(winepath -w "$state/ca.der")"
} >"$state/server.info"
