#!/usr/bin/env bash
# Installs what is missing, builds what the client needs to run here, starts the development
# service (tools/dev-service: the signed catalogue and the game packages on https://localhost)
# and starts the client under Wine. With a display the client runs there until it is closed;
# without one it runs on a virtual display, screenshots of its window are saved (the start
# face, the library with the catalogue's games, one catalogue game selected), and the client
# is closed again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

. "$root/tools/wine-env.sh"
if [ -z "${TALVOREN_RUN_NETNS:-}" ]; then
  "$root/tools/install-deps.sh"
  # The service listens on 127.0.0.1:443, as the test suite's server does: the two never meet.
  # Only with no display or a local one, which is reached through its socket file (a
  # forwarded display is a TCP port).
  case "${DISPLAY:-}" in
    "" | :*) reexec_in_own_netns TALVOREN_RUN_NETNS "$0" "$@" ;;
  esac
fi

# The client, the archive tool stand-in the installs use, the CA helper, the stand-in game
# the packages hold (and the packages, made at build time with the flagship's digest) and the
# helper that presses buttons for the screenshots.
"$root/tools/build.sh" talvoren tar-stand-in trust-test-ca test-game dev-client-command \
  dev-service-content
build=$(cd "$build" && pwd)

headless=0
[ -n "${DISPLAY:-}" ] || headless=1
wine_env_up "$build/wineprefix-run"
stop_all() {
  bash "$root/tools/dev-service/dev-service.sh" "$build" stop || true
  wine_env_down
}
trap stop_all EXIT

# The system archive tool the installs use: Wine has none, our stand-in takes its place.
cp "$build/bin/tar.exe" "$WINEPREFIX/drive_c/windows/system32/tar.exe"

if ! bash "$root/tools/dev-service/dev-service.sh" "$build"; then
  echo "run-client: the development service did not start; the client runs without it." >&2
fi

client="$build/bin/talvoren.exe"
if [ "$headless" = 0 ]; then
  wine "$client"
  exit 0
fi

client_command() { wine "$build/bin/dev-client-command.exe" "$@" </dev/null 2>/dev/null; }
shoot() {
  import -window root "$1"
  echo "$2: $1"
}

server_log=$build/dev-service/server.log
logged=$(wc -l 2>/dev/null <"$server_log" || echo 0)
wine "$client" &
client_pid=$!
client_command wait 60 || echo "run-client: no client window after 60 s" >&2
# Give the window time to paint.
sleep 3
shoot "$build/talvoren-window.png" "Screenshot of the client window"

# The games button opens the library, which fetches the catalogue at once.
if client_command command 112; then
  catalogue=0
  client_command rows 2 20 >/dev/null && catalogue=1
  if tail -n +"$((logged + 1))" "$server_log" 2>/dev/null | grep -q games-catalog-v1.txt; then
    echo "The client fetched the catalogue from the development service ($server_log)."
  fi
  [ "$catalogue" = 1 ] || echo "run-client: the library shows no catalogue games" >&2
  sleep 1
  shoot "$build/talvoren-library.png" "Screenshot of the library"
  if [ "$catalogue" = 1 ] && client_command select 1; then
    sleep 1
    shoot "$build/talvoren-library-game.png" "Screenshot of a catalogue game in the library"
  fi
fi

wine cmd /c "taskkill /im talvoren.exe" >/dev/null 2>&1 || true
for _ in $(seq 50); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
kill "$client_pid" 2>/dev/null || true
