# Sourced by the run and test scripts: a private Wine prefix with a persistent, warmed-up
# wineserver, and a virtual X display when none is given. Call wine_env_up, then wine_env_down.

# As root, runs SCRIPT again with its arguments in a network namespace of its own with only
# loopback up, so that its servers on fixed ports never meet another run's; GUARD (a variable
# name) is set there. Returns when already inside (GUARD set) or when that is not possible.
# Usage: reexec_in_own_netns GUARD SCRIPT [ARGS...]
reexec_in_own_netns() {
  local guard=$1 script=$2
  shift 2
  [ -z "${!guard:-}" ] || return 0
  if [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
    exec unshare --net env "$guard=1" \
      bash -c 'ip link set lo up && exec bash "$0" "$@"' "$script" "$@"
  fi
}

wine_env_up() {
  local prefix=$1
  export WINEDEBUG=-all
  # No .NET or HTML add-on look-ups; d3d12 stays unloadable so that device creation fails
  # cleanly instead of aborting inside vkd3d.
  export WINEDLLOVERRIDES="mscoree,mshtml=;d3d12=d"
  export WINEPREFIX=$prefix
  export WINEARCH=win64

  WINE_ENV_XVFB_PID=""
  if [ -z "${DISPLAY:-}" ] || [ "${WINE_ENV_OWN_DISPLAY:-0}" = 1 ]; then
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    # A caller may ask for a larger screen (the screenshots at 192 DPI need one); the virtual
    # desktop below takes its size.
    Xvfb ":$n" -screen 0 "${WINE_ENV_SCREEN:-1920x1080x24}" -nolisten tcp >/dev/null 2>&1 &
    WINE_ENV_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi

  mkdir -p "$prefix"
  # A persistent server first, so that wineboot and every later program share it.
  wineserver -p 2>/dev/null || true
  wineboot -u >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  # One virtual desktop window: Wine then manages every window itself. Without it, and with
  # no window manager on the display, each DestroyWindow waits about 2 s for X, and windows
  # have no caption.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  local screen=${WINE_ENV_SCREEN:-1920x1080x24}
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "${screen%x*}" /f >/dev/null 2>&1
  # The desktop process that wineboot started keeps its mode: start the server afresh.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
  wineserver -p 2>/dev/null || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_env_down() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${WINE_ENV_XVFB_PID:-}" ]; then
    kill "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    wait "$WINE_ENV_XVFB_PID" 2>/dev/null || true
  fi
}
