#!/usr/bin/env bash
# Wine ships no "tar.exe": installs the archive tool stand-in (tools/tar-stand-in) under that
# name in the prefix's system folder, where the client looks for it.
# Usage: 20-tar-stand-in.sh BUILD_DIR (WINEPREFIX set).
set -euo pipefail
build=$(cd "$1" && pwd)
system_folder=$WINEPREFIX/drive_c/windows/system32
if [ ! -d "$system_folder" ]; then
  echo "20-tar-stand-in: no system folder at $system_folder (prefix not booted?)" >&2
  exit 1
fi
install -m 0755 "$build/bin/tar.exe" "$system_folder/tar.exe"
