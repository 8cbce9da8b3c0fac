#!/usr/bin/env bash
# Screenshots of the client in its real main window under Wine on a virtual display, as PNG
# files:
#   page-screenshots.sh status    the web face's status pages (runtime missing, connection
#                                 error, crashed), in BUILD_DIR/page-shots/
#   page-screenshots.sh library   every page of the native library, wide and narrow, at 96, 120,
#                                 144 and 192 DPI (the prefix's DPI set before the client
#                                 starts), in BUILD_DIR/library-shots/<dpi>/, and at 96 DPI on
#                                 an English system in BUILD_DIR/library-shots/en-96/
#   page-screenshots.sh e2e       every step of the end-to-end run (the client as its own
#                                 process against the development content, through the test
#                                 command's harness), in BUILD_DIR/e2e-shots/
set -euo pipefail
mode=${1:-status}
case "$mode" in
  status | library | e2e) ;;
  *) echo "usage: page-screenshots.sh [status|library|e2e]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

# Every BMP in a folder made a PNG, and its path printed.
to_png() {
  local bmp
  for bmp in "$1"/*.bmp; do
    [ -e "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png"
    rm -f "$bmp"
    echo "${bmp%.bmp}.png"
  done
}

if [ "$mode" = e2e ]; then
  # The end-to-end tests save their pictures as they go; their harness is the test command's.
  mkdir -p "$build"
  build=$(cd "$build" && pwd)
  rm -rf "$build/e2e-shots"
  status=0
  BUILD_DIR="$build" bash "$root/tools/run-tests.sh" -R '^app\.EndToEndTest' || status=$?
  to_png "$build/e2e-shots"
  exit "$status"
fi
"$root/tools/install-deps.sh"
"$root/tools/build.sh" page-shots >/dev/null
build=$(cd "$build" && pwd)

. "$root/tools/wine-env.sh"
WINE_ENV_OWN_DISPLAY=1
# Room for the smallest library window at 192 DPI (940 × 1380).
WINE_ENV_SCREEN=3840x2160x24
wine_env_up "$build/wineprefix-shots"
trap wine_env_down EXIT

# page-shots.exe into OUT (its other arguments after), then its pictures made PNGs.
shoot() {
  local out=$1
  shift
  mkdir -p "$out"
  wine "$build/bin/page-shots.exe" "$(winepath -w "$out")" "$@"
  to_png "$out"
}

if [ "$mode" = status ]; then
  rm -rf "$build/page-shots"
  shoot "$build/page-shots"
  exit 0
fi
rm -rf "$build/library-shots"
for dpi in 96 120 144 192; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  shoot "$build/library-shots/$dpi" library
done
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
# Wine takes the user's language from the locale it is started in.
LC_ALL=en_US.UTF-8 shoot "$build/library-shots/en-96" library
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
