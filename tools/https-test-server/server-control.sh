# Sourced by the scripts that run tools/https-test-server/server.py: a throwaway CA and a
# "localhost" certificate, the check that a port is free, starting a server and waiting until
# it answers, and stopping it again.

https_server_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
python=${python:-/usr/bin/python3}
[ -x "$python" ] || python=python3

# Makes DIR/ca.pem ca.der server.pem server.key unless usable ones are there (valid for at least
# another day). The CA key is deleted right after signing. Usage: https_certificates DIR CA_NAME
https_certificates() {
  local dir=$1 name=$2 work
  if [ -s "$dir/ca.der" ] && [ -s "$dir/server.key" ] &&
      openssl x509 -checkend 86400 -noout -in "$dir/server.pem" >/dev/null 2>&1; then
    return 0
  fi
  work=$(mktemp -d)
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 -subj "/CN=$name" \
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
  mkdir -p "$dir"
  mv "$work/ca.pem" "$work/ca.der" "$work/server.pem" "$work/server.key" "$dir/"
  rm -rf "$work"
}

# Whether something already listens on 127.0.0.1:PORT.
https_port_in_use() {
  "$python" - "$1" <<'PY'
import socket, sys
s = socket.socket()
s.settimeout(0.5)
sys.exit(0 if s.connect_ex(("127.0.0.1", int(sys.argv[1]))) == 0 else 1)
PY
}

# Stops the server whose pid PIDFILE holds, if it is still one of ours.
https_stop_server() {
  local pidfile=$1 pid
  [ -s "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null && grep -q https-test-server "/proc/$pid/cmdline" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$pidfile"
}

# Starts server.py over ROOT with the certificate in TLS_DIR (made by https_certificates),
# logging requests to STATE_DIR/server.log and its own output to STATE_DIR/server.out, writes
# its pid to PIDFILE and waits until it answers; fails when it does not. Further arguments go
# to the server. Usage: https_start_server ROOT TLS_DIR STATE_DIR PIDFILE [SERVER_ARGS...]
https_start_server() {
  local root=$1 tls=$2 state=$3 pidfile=$4
  shift 4
  rm -f "$state/ready"
  "$python" "$https_server_dir/server.py" --root "$root" \
    --cert "$tls/server.pem" --key "$tls/server.key" \
    --log "$state/server.log" --ready-file "$state/ready" "$@" \
    </dev/null >>"$state/server.out" 2>&1 &
  echo $! >"$pidfile"
  https_wait_healthy "$state/ready" "$tls/ca.pem"
}

# Waits (up to 10 s) until the server wrote READY_FILE and answers its health check over HTTPS
# with the CA in CA_PEM. Usage: https_wait_healthy READY_FILE CA_PEM
https_wait_healthy() {
  local ready=$1 ca=$2
  for _ in $(seq 100); do
    [ -s "$ready" ] && https_healthy "$ca" && return 0
    sleep 0.1
  done
  https_healthy "$ca"
}

https_healthy() {
  curl -fsS --max-time 2 --cacert "$1" https://localhost/__control/health >/dev/null 2>&1
}
