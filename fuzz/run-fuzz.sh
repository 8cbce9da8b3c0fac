#!/usr/bin/env bash
# Builds the reader fuzz targets natively (clang, libFuzzer, ASan, UBSan), writes their seed
# corpus (the native fixture maker for disc and xex, the ZIP test fixtures and a few tiny
# archives for zip), and fuzzes the targets side by side.
#
#   fuzz/run-fuzz.sh                 every target for FUZZ_SECONDS (default 600)
#   FUZZ_SECONDS=60 fuzz/run-fuzz.sh disc      (or xex, log, zip, catalogue, record or package)
#   fuzz/run-fuzz.sh coverage        line coverage of the readers over the kept corpus
#
# FUZZ_BUILD_DIR (default build-fuzz) holds the build, the corpus (corpus/<target>), the logs
# (<target>.log) and any crashing input (artifacts/<target>/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
what=${1:-all}
max_len=16384

ensure_tools() {
  local probe
  probe=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
  # zlib1g-dev for the ZIP reader; python3 and zip make its seed archives.
  if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
      >/dev/null 2>&1 || [ ! -e /usr/include/zlib.h ] || ! command -v python3 zip >/dev/null; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      clang libclang-rt-dev llvm cmake ninja-build zlib1g-dev python3 zip >/dev/null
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
  # The extraction tests' archives that fit within -max_len (larger ones would be cut short),
  # and a few tiny ones.
  local fixtures=$build/zip-fixtures
  rm -rf "$fixtures"
  mkdir -p "$fixtures" "$build/seeds/zip"
  bash "$root/tools/prefix.d/21-zip-fixtures.sh" "$fixtures" >"$build/zip-fixtures.log" 2>&1 ||
    { cat "$build/zip-fixtures.log" >&2; exit 1; }
  find "$fixtures/test-fixtures/zip" -maxdepth 1 -type f -size -$((max_len + 1))c \
    -exec cp {} "$build/seeds/zip/" \;
  python3 "$root/fuzz/zip_seeds.py" "$build/seeds/zip"
  # Game logs: three header bytes (split point, starting stage), then log text.
  mkdir -p "$build/seeds/log"
  printf '\x00\x10\x00vulkan: device 0\nInitializing shader storage\r\nSHADERSTORAGE loaded\nFRAMESTATS frames=1\n' \
    >"$build/seeds/log/stages"
  printf '\x00\x05\x01FRAMESTATS frames=5 Initializing shader storage\nSHADERSTORAGE lo' \
    >"$build/seeds/log/two-markers-and-a-half-line"
  # Catalogues: the signed test catalogues (a 0 byte in front: a whole file) and each of their
  # entry lines (a 1 byte in front: one line).
  local catalogues=$build/catalogue-fixtures
  rm -rf "$catalogues"
  mkdir -p "$catalogues" "$build/seeds/catalogue"
  bash "$root/tools/prefix.d/22-catalogue-fixtures.sh" "$catalogues" \
    >"$build/catalogue-fixtures.log" 2>&1 || { cat "$build/catalogue-fixtures.log" >&2; exit 1; }
  python3 - "$catalogues/test-fixtures/catalogue" "$build/seeds/catalogue" <<'PY'
import os, sys
source, seeds = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(source)):
    data = open(os.path.join(source, name), "rb").read()
    if len(data) <= 65535:
        open(os.path.join(seeds, "file-" + name), "wb").write(b"\x00" + data)
    for n, line in enumerate(data[530:].split(b"\n")[:-1][:3]):
        open(os.path.join(seeds, "line-%s-%d" % (name, n)), "wb").write(b"\x01" + line)
PY
  # Package directories: the ZIP seeds behind eight bytes saying no zeros come first, and the
  # install records such packages make.
  mkdir -p "$build/seeds/package" "$build/seeds/record"
  python3 - "$build/seeds/zip" "$build/seeds/package" "$build/seeds/record" <<'PY'
import os, sys, zipfile, zlib
zips, packages, records = sys.argv[1:4]
head = ("TALVOREN-INSTALL-1\nid=juego\ntitle=Juego de prueba\nversion=1.0.2\n"
        "program=bin/juego.exe\nsha256=" + "0" * 64 + "\npackage-size=1200\n"
        "install-size=3400\nlanguages=es-419,en-US\ncover=Qk1GAAAA\n")
open(os.path.join(records, "unknown"), "wb").write(
    (head + "manifest=unknown\nfiles=0\n").encode())
for name in sorted(os.listdir(zips)):
    data = open(os.path.join(zips, name), "rb").read()
    open(os.path.join(packages, name), "wb").write(bytes(8) + data)
    try:
        members = [i for i in zipfile.ZipFile(os.path.join(zips, name)).infolist()
                   if not i.is_dir()]
    except Exception:
        continue
    lines = "".join("%08x %d %s\n" % (i.CRC, i.file_size, i.filename) for i in members)
    open(os.path.join(records, name), "wb").write(
        (head + "manifest=known\nfiles=%d\n" % len(members) + lines).encode())
PY
}

fuzz_one() {
  local name=$1 target=$2
  shift 2
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  "$build/$target" "$build/corpus/$name" "$build/seeds/$name" \
    -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name/" "$@" >"$build/$name.log" 2>&1
}

fuzz_zip() {
  fuzz_one zip zip_directory_fuzzer -dict="$root/fuzz/zip.dict" -timeout=60
}

# Game log lines: seeds are a few log excerpts; lines longer than the long-line limit need
# inputs past it.
fuzz_log() {
  fuzz_one log log_lines_fuzzer -max_len=200000 -dict="$root/fuzz/log.dict"
}

# Catalogues: whole files can be large; most of the work is in the lines.
fuzz_catalogue() {
  fuzz_one catalogue catalogue_fuzzer -max_len=65536 -dict="$root/fuzz/catalogue.dict"
}

# Install records and package directories: records can be long; a directory's seeds are
# whole archives.
fuzz_record() {
  fuzz_one record install_record_fuzzer -max_len=65536
}

fuzz_package() {
  fuzz_one package package_directory_fuzzer -dict="$root/fuzz/zip.dict"
}

coverage() {
  local dir=$build/coverage
  configure_and_build "$dir" -DFUZZ_COVERAGE=ON
  rm -f "$dir"/*.profraw
  for pair in disc:disc_image_fuzzer xex:xex_header_fuzzer log:log_lines_fuzzer \
      zip:zip_directory_fuzzer catalogue:catalogue_fuzzer record:install_record_fuzzer \
      package:package_directory_fuzzer; do
    local name=${pair%%:*} target=${pair#*:}
    mkdir -p "$build/corpus/$name"
    LLVM_PROFILE_FILE="$dir/$name.profraw" "$dir/$target" -runs=0 \
      "$build/corpus/$name" "$build/seeds/$name" >/dev/null 2>&1
  done
  llvm-profdata merge -o "$dir/all.profdata" "$dir"/*.profraw
  llvm-cov report "$dir/disc_image_fuzzer" -object "$dir/xex_header_fuzzer" \
    -object "$dir/log_lines_fuzzer" -object "$dir/zip_directory_fuzzer" \
    -object "$dir/catalogue_fuzzer" -object "$dir/install_record_fuzzer" \
    -object "$dir/package_directory_fuzzer" \
    -instr-profile="$dir/all.profdata" \
    "$root/src/install/disc_image_reader.cpp" "$root/src/install/xex_header.cpp" \
    "$root/src/session/log_progress.cpp" "$root/tools/tar-stand-in/zip_archive.cpp" \
    "$root/src/catalog/catalogue_format.cpp" "$root/src/install/install_record.cpp" \
    "$root/src/install/zip_directory.cpp"
}

ensure_tools
configure_and_build "$build"
write_seeds

case $what in
  disc) fuzz_one disc disc_image_fuzzer || status=1 ;;
  xex) fuzz_one xex xex_header_fuzzer || status=1 ;;
  zip) fuzz_zip || status=1 ;;
  log) fuzz_log || status=1 ;;
  catalogue) fuzz_catalogue || status=1 ;;
  record) fuzz_record || status=1 ;;
  package) fuzz_package || status=1 ;;
  all)
    fuzz_one disc disc_image_fuzzer &
    disc=$!
    fuzz_one xex xex_header_fuzzer &
    xex=$!
    fuzz_zip &
    zip=$!
    fuzz_log &
    log=$!
    fuzz_catalogue &
    catalogue=$!
    fuzz_record &
    record=$!
    fuzz_package &
    package=$!
    status=0
    wait "$disc" || status=1
    wait "$xex" || status=1
    wait "$zip" || status=1
    wait "$log" || status=1
    wait "$catalogue" || status=1
    wait "$record" || status=1
    wait "$package" || status=1
    ;;
  coverage) coverage; exit 0 ;;
  *) echo "usage: $0 [all|disc|xex|log|zip|catalogue|record|package|coverage]" >&2; exit 2 ;;
esac

for name in disc xex log zip catalogue record package; do
  [ -e "$build/$name.log" ] || continue
  echo "== $name"
  grep -E "^#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss|SUMMARY|ERROR" \
    "$build/$name.log" || true
done
exit "${status:-0}"
