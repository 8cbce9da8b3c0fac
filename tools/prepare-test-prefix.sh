#!/usr/bin/env bash
# Readies the running Wine prefix for the tests: every script in tools/prefix.d runs in name
# order with the build folder as its argument (WINEPREFIX and DISPLAY are already set).
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
for step in "$here"/prefix.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step" "$build"
done
