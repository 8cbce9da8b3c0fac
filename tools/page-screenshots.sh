#!/usr/bin/env bash
# Screenshots of the client in its real main window under Wine on a virtual display, as PNG
# files:
#   page-screenshots.sh status    the web face's status pages (runtime missing, connection
#                                 error, crashed), in BUILD_DIR/page-shots/
#   page-screenshots.sh library   every page of the native library, wide and narrow, at 96 and
#                                 144 DPI (the prefix's DPI set before the client starts), in
#                                 BUILD_DIR/library-shots/<dpi>/
set -euo pipefail
mode=${1:-status}
case "$mode" in
  status | library) ;;
  *) echo "usage: page-screenshots.sh [status|library]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh" page-shots >/dev/null
build=$(cd "$build" && pwd)

. "$root/tools/wine-env.sh"
WINE_ENV_OWN_DISPLAY=1
wine_env_up "$build/wineprefix-shots"
trap wine_env_down EXIT

# page-shots.exe into OUT (its other arguments after), then every BMP made a PNG.
shoot() {
  local out=$1 bmp
  shift
  mkdir -p "$out"
  wine "$build/bin/page-shots.exe" "$(winepath -w "$out")" "$@"
  for bmp in "$out"/*.bmp; do
    convert "$bmp" "${bmp%.bmp}.png"
    rm -f "$bmp"
    echo "${bmp%.bmp}.png"
  done
}

if [ "$mode" = status ]; then
  rm -rf "$build/page-shots"
  shoot "$build/page-shots"
  exit 0
fi
rm -rf "$build/library-shots"
for dpi in 96 144; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  shoot "$build/library-shots/$dpi" library
done
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
