#!/usr/bin/env bash
# The development deployment's hosts on this machine: one HTTPS server on 127.0.0.1:443 for
# "localhost", serving the signed games catalogue, the catalogue games' packages and the
# flagship's package (tools/dev-service/README.md).
#
#   dev-service.sh BUILD_DIR [start]   make the content if it is stale, make the Wine prefix
#                                      (WINEPREFIX, prefix running) trust the service's CA,
#                                      start the server and wait until it answers
#   dev-service.sh BUILD_DIR stop      stop the server started for BUILD_DIR
#
# Leaves behind, under BUILD_DIR/dev-service/:
#   www/                         what is served (made by make-dev-content.py; the build makes it
#                                too, together with the flagship's digest the client is built with)
#   content.stamp                the flagship package's digest and size, when content was made
#   tls/ca.pem ca.der server.pem server.key   throwaway CA and "localhost" certificate
#   server.log                   one line per request; server.out: the server's own output
# and the server's pid in BUILD_DIR/dev-service.pid.
#
# Port 443 needs root (or CAP_NET_BIND_SERVICE). The test suite's server uses it too: run one
# of them in a network namespace of its own (unshare --net, then 'ip link set lo up').
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: dev-service.sh BUILD_DIR [start|stop]" >&2; exit 2; }
build=$(cd "$1" && pwd)
action=${2:-start}
here=$(cd "$(dirname "$0")" && pwd)
tools=$(dirname "$here")
state=$build/dev-service
www=$state/www
tls=$state/tls
stamp=$state/content.stamp
pidfile=$build/dev-service.pid
python=/usr/bin/python3
[ -x "$python" ] || python=python3

stop_server() {
  [ -s "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null && grep -q https-test-server "/proc/$pid/cmdline" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$pidfile"
}

if [ "$action" = stop ]; then
  stop_server
  exit 0
fi
[ "$action" = start ] || { echo "dev-service: unknown action '$action'" >&2; exit 2; }

game=$build/bin/test-game.exe
trust=$build/bin/trust-test-ca.exe
for program in "$game" "$trust"; do
  if [ ! -f "$program" ]; then
    echo "dev-service: $program is missing; build it first:" >&2
    echo "  cmake --build $build --target test-game trust-test-ca" >&2
    exit 1
  fi
done
[ -n "${WINEPREFIX:-}" ] || { echo "dev-service: set WINEPREFIX to the client's prefix" >&2; exit 1; }

# Content -------------------------------------------------------------------------------------
content_stale() {
  [ -s "$stamp" ] && [ -s "$www/downloads/windows/games-catalog-v1.txt" ] || return 0
  local input
  for input in "$game" "$here/make-dev-content.py" "$tools/sign-catalogue/sign-catalogue.py" \
      "$tools/dev-catalogue-key/catalogue-private.pem"; do
    [ "$input" -nt "$stamp" ] && return 0
  done
  return 1
}

if content_stale; then
  mkdir -p "$state"
  "$python" "$here/make-dev-content.py" --test-game "$game" --out "$www" --stamp "$stamp"
fi

# The client checks the flagship package against the digest it was built with.
header=$build/generated/dev_service_packages.h
served=$(sed -n 's/^flagship_sha256=//p' "$stamp")
if [ -f "$header" ] && ! grep -q "\"$served\"" "$header"; then
  echo "dev-service: the client was built for another flagship package; rebuild it:" >&2
  echo "  cmake --build $build --target talvoren" >&2
elif [ ! -f "$header" ]; then
  echo "dev-service: $header is missing: this client expects the fixed flagship digest," >&2
  echo "dev-service: so installing Ashfall 2 will fail its check (build with the tools on)." >&2
fi

# Certificates --------------------------------------------------------------------------------
make_certificates() {
  local work
  work=$(mktemp -d)
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 \
    -subj "/CN=TALVOREN development service CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=localhost" \
    -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
  # WinHTTP under Wine checks the DNS name: "localhost", not 127.0.0.1.
  printf '%s\n' "subjectAltName=DNS:localhost" "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" \
    >"$work/server.ext"
  openssl x509 -req -sha256 -days 30 -in "$work/server.csr" -CA "$work/ca.pem" \
    -CAkey "$work/ca.key" -set_serial "0x$(openssl rand -hex 8)" \
    -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
  openssl x509 -in "$work/ca.pem" -outform DER -out "$work/ca.der"
  # The CA key has done its job; nothing else is ever signed with it.
  mkdir -p "$tls"
  mv "$work/ca.pem" "$work/ca.der" "$work/server.pem" "$work/server.key" "$tls/"
  rm -rf "$work"
}

certificates_usable() {
  [ -s "$tls/ca.der" ] && [ -s "$tls/server.key" ] &&
    openssl x509 -checkend 86400 -noout -in "$tls/server.pem" >/dev/null 2>&1
}

certificates_usable || make_certificates
wine "$trust" "$(winepath -w "$tls/ca.der")" </dev/null

# Server --------------------------------------------------------------------------------------
port_in_use() {
  "$python" - <<'EOF'
import socket, sys
s = socket.socket()
s.settimeout(0.5)
sys.exit(0 if s.connect_ex(("127.0.0.1", 443)) == 0 else 1)
EOF
}

healthy() {
  curl -fsS --max-time 2 --cacert "$tls/ca.pem" https://localhost/__control/health \
    >/dev/null 2>&1
}

stop_server
if port_in_use; then
  echo "dev-service: 127.0.0.1:443 is taken (a test run's server?); not starting." >&2
  echo "dev-service: run the client in a network namespace of its own:" >&2
  echo "dev-service:   unshare --net sh -c 'ip link set lo up && bash tools/run-client.sh'" >&2
  exit 1
fi

rm -f "$state/ready"
"$python" "$tools/https-test-server/server.py" --root "$www" \
  --cert "$tls/server.pem" --key "$tls/server.key" --https-port 443 --no-http \
  --log "$state/server.log" --ready-file "$state/ready" \
  </dev/null >>"$state/server.out" 2>&1 &
echo $! >"$pidfile"

for _ in $(seq 100); do
  [ -s "$state/ready" ] && healthy && break
  sleep 0.1
done
if ! healthy; then
  echo "dev-service: the server did not come up; see $state/server.out" >&2
  stop_server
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
