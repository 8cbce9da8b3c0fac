#!/usr/bin/env bash
# Screenshots of the native library in the real main window under Wine on a virtual display:
# every page, wide and narrow, at 96 and at 144 DPI (the prefix's DPI is set before the client
# starts), as PNG files in BUILD_DIR/library-shots/<dpi>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh" >/dev/null
build=$(cd "$build" && pwd)

. "$root/tools/wine-env.sh"
WINE_ENV_OWN_DISPLAY=1
wine_env_up "$build/wineprefix-shots"
trap wine_env_down EXIT

out=$build/library-shots
rm -rf "$out"
for dpi in 96 144; do
  mkdir -p "$out/$dpi"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wine "$build/bin/page-shots.exe" "$(winepath -w "$out/$dpi")" library
  for bmp in "$out/$dpi"/*.bmp; do
    convert "$bmp" "${bmp%.bmp}.png"
    rm -f "$bmp"
    echo "${bmp%.bmp}.png"
  done
done
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
