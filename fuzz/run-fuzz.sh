#!/usr/bin/env bash
# Builds the content reader fuzz targets natively (clang, libFuzzer, ASan, UBSan), writes their
# seed corpus with the native fixture maker, and fuzzes both targets side by side.
#
#   fuzz/run-fuzz.sh                 each target for FUZZ_SECONDS (default 600)
#   FUZZ_SECONDS=60 fuzz/run-fuzz.sh disc
#   fuzz/run-fuzz.sh coverage        line coverage of the readers over the kept corpus
#
# FUZZ_BUILD_DIR (default build-fuzz) holds the build, the corpus (corpus/<target>), the logs
# (<target>.log) and any crashing input (artifacts/<target>/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
what=${1:-all}

ensure_clang() {
  local probe
  probe=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
  if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
      >/dev/null 2>&1; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      clang libclang-rt-dev llvm cmake ninja-build >/dev/null
  fi
  rm -rf "$probe"
}

configure_and_build() {
  local dir=$1
  shift
  mkdir -p "$dir"
  if ! { cmake -S "$root/fuzz" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
           -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" && cmake --build "$dir" -j "$(nproc)"; } \
         >"$dir/build.log" 2>&1; then
    cat "$dir/build.log" >&2
    exit 1
  fi
}

write_seeds() {
  rm -rf "$build/seeds"
  "$build/xbox-fixtures" corpus "$build/seeds"
}

fuzz_one() {
  local name=$1 target=$2
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  "$build/$target" "$build/corpus/$name" "$build/seeds/$name" \
    -max_total_time="$seconds" -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name/" >"$build/$name.log" 2>&1
}

coverage() {
  local dir=$build/coverage
  configure_and_build "$dir" -DFUZZ_COVERAGE=ON
  rm -f "$dir"/*.profraw
  for pair in disc:disc_image_fuzzer xex:xex_header_fuzzer; do
    local name=${pair%%:*} target=${pair#*:}
    mkdir -p "$build/corpus/$name"
    LLVM_PROFILE_FILE="$dir/$name.profraw" "$dir/$target" -runs=0 \
      "$build/corpus/$name" "$build/seeds/$name" >/dev/null 2>&1
  done
  llvm-profdata merge -o "$dir/all.profdata" "$dir"/*.profraw
  llvm-cov report "$dir/disc_image_fuzzer" -object "$dir/xex_header_fuzzer" \
    -instr-profile="$dir/all.profdata" \
    "$root/src/install/disc_image_reader.cpp" "$root/src/install/xex_header.cpp"
}

ensure_clang
configure_and_build "$build"
write_seeds

case $what in
  disc) fuzz_one disc disc_image_fuzzer || status=1 ;;
  xex) fuzz_one xex xex_header_fuzzer || status=1 ;;
  all)
    fuzz_one disc disc_image_fuzzer &
    disc=$!
    fuzz_one xex xex_header_fuzzer &
    xex=$!
    status=0
    wait "$disc" || status=1
    wait "$xex" || status=1
    ;;
  coverage) coverage; exit 0 ;;
  *) echo "usage: $0 [all|disc|xex|coverage]" >&2; exit 2 ;;
esac

for name in disc xex; do
  [ -e "$build/$name.log" ] || continue
  echo "== $name"
  grep -E "^#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss|SUMMARY|ERROR" \
    "$build/$name.log" || true
done
exit "${status:-0}"
