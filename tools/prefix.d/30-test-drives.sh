#!/usr/bin/env bash
# Adds drive letters of other kinds for the storage-location tests, which need folders that
# GetDriveTypeW reports as removable, CD-ROM and network drives:
#   R:  removable  ->  BUILD_DIR/test-drives/removable
#   V:  CD-ROM     ->  BUILD_DIR/test-drives/cdrom
#   N:  network    ->  BUILD_DIR/test-drives/network
# Usage: 30-test-drives.sh BUILD_DIR (WINEPREFIX set, prefix running).
#
# How: Wine maps a drive letter through the symbolic link $WINEPREFIX/dosdevices/<letter>:
# and takes its type from the REG_SZ value "<letter>:" under HKLM\Software\Wine\Drives
# ("floppy" = removable, "cdrom", "network", "hd"). Its mount manager reads both only when it
# starts, so the wineserver is restarted (and warmed up again) afterwards. That ends every
# Windows program of this prefix: a script that leaves one running must come after this one.
set -euo pipefail
build=$(cd "$1" && pwd)
drives=$build/test-drives

add_drive() {
  local letter=$1 type=$2 folder=$drives/$3
  mkdir -p "$folder"
  ln -sfn "$folder" "$WINEPREFIX/dosdevices/$letter:"
  wine reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /t REG_SZ /d "$type" /f >/dev/null 2>&1
}

add_drive r floppy removable
add_drive v cdrom cdrom
add_drive n network network

wineserver -k
wineserver -w
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
