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
python=/usr/bin/python3
[ -x "$python" ] || python=python3

mkdir -p "$state/www"
rm -f "$state/server.info" "$state/ready"
# Test sites left by test programs that were killed (a finished test removes its own).
rm -rf "$state"/www/site-*

make_certificates() {
  local work
  work=$(mktemp -d)
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 \
    -subj "/CN=TALVOREN throwaway test CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=localhost" \
    -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
  printf '%s\n' "subjectAltName=DNS:localhost" "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" \
    >"$work/server.ext"
  openssl x509 -req -sha256 -days 30 -in "$work/server.csr" -CA "$work/ca.pem" \
    -CAkey "$work/ca.key" -set_serial "0x$(openssl rand -hex 8)" \
    -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
  openssl x509 -in "$work/ca.pem" -outform DER -out "$work/ca.der"
  # The CA key has done its job; nothing else is ever signed with it.
  mv "$work/ca.pem" "$work/ca.der" "$work/server.pem" "$work/server.key" "$state/"
  rm -rf "$work"
}

certificates_usable() {
  [ -s "$state/ca.der" ] && [ -s "$state/server.key" ] &&
    openssl x509 -checkend 86400 -noout -in "$state/server.pem" >/dev/null 2>&1
}

port_in_use() {
  "$python" - "$1" <<'EOF'
import socket, sys
s = socket.socket()
s.settimeout(0.5)
sys.exit(0 if s.connect_ex(("127.0.0.1", int(sys.argv[1]))) == 0 else 1)
EOF
}

stop_previous_server() {
  [ -s "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null && grep -q https-test-server "/proc/$pid/cmdline" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$pidfile"
}

certificates_usable || make_certificates
wine "$build/bin/trust-test-ca.exe" "$(winepath -w "$state/ca.der")" </dev/null
stop_previous_server

for port in 443 8443 80; do
  if port_in_use "$port"; then
    echo "https-test-server: 127.0.0.1:$port is taken (another test run?); not starting." >&2
    echo "https-test-server: tests that need it will fail. Run each test run in its own" >&2
    echo "https-test-server: network namespace (unshare --net, then 'ip link set lo up')." >&2
    exit 0
  fi
done

"$python" "$here/https-test-server/server.py" --root "$state/www" \
  --cert "$state/server.pem" --key "$state/server.key" \
  --log "$state/server.log" --ready-file "$state/ready" \
  </dev/null >>"$state/server.out" 2>&1 &
echo $! >"$pidfile"

for _ in $(seq 100); do
  [ -s "$state/ready" ] && curl -fsS --cacert "$state/ca.pem" \
    https://localhost/__control/health >/dev/null 2>&1 && break
  sleep 0.1
done
if ! curl -fsS --cacert "$state/ca.pem" https://localhost/__control/health >/dev/null; then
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
