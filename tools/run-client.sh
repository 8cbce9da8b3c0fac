#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client under Wine. With a display the client
# runs there until it is closed; without one it runs on a virtual display, a screenshot of its
# window is saved, and the client is closed again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh"

. "$root/tools/wine-env.sh"
headless=0
[ -n "${DISPLAY:-}" ] || headless=1
wine_env_up "$build/wineprefix-run"
trap wine_env_down EXIT

# The system archive tool the installs use: Wine has none, our stand-in takes its place.
if [ -f "$build/bin/tar.exe" ]; then
  cp "$build/bin/tar.exe" "$WINEPREFIX/drive_c/windows/system32/tar.exe"
fi

client="$build/bin/talvoren.exe"
if [ "$headless" = 0 ]; then
  exec wine "$client"
fi

wine "$client" &
client_pid=$!
shot="$build/talvoren-window.png"
# Give the window time to appear and paint.
for _ in $(seq 50); do
  sleep 0.2
  if wine cmd /c "tasklist" 2>/dev/null | grep -qi talvoren.exe; then break; fi
done
sleep 3
import -window root "$shot"
echo "Screenshot of the client window: $shot"
wine cmd /c "taskkill /im talvoren.exe" >/dev/null 2>&1 || true
for _ in $(seq 50); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
kill "$client_pid" 2>/dev/null || true
