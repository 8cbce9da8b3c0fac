#!/usr/bin/env bash
# Configures and builds the Windows client and its tests with mingw-w64 into build/.
# Arguments name targets to build instead of everything (tools/run-client.sh builds only what
# it runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
profile=${TALVOREN_DEPLOYMENT:-development}
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DTALVOREN_DEPLOYMENT="$profile" >/dev/null
cmake --build "$build" -j "$(nproc)" ${1:+--target "$@"}
