# Sourced by the run and test scripts: a private Wine prefix with a persistent, warmed-up
# wineserver, and a virtual X display when none is given. Call wine_env_up, then wine_env_down.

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
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    WINE_ENV_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi

  mkdir -p "$prefix"
  wineboot -u >/dev/null 2>&1 || true
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_env_down() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${WINE_ENV_XVFB_PID:-}" ]; then
    kill "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    wait "$WINE_ENV_XVFB_PID" 2>/dev/null || true
  fi
}
