#!/usr/bin/env bash
# What the install's unpack step costs, and how much of it is the seal pass (every unpacked
# file flushed once), on two generated ZIP packages of about 1 GiB each (BENCH_SIZE_MIB):
# large files (16 MiB each) and many small ones (64 KiB each), stored, of random bytes.
# For each package, side by side, in MiB/s and seconds:
#   ExtractPackage alone; a Linux sync of what it left (the kernel's own write-back, for
#   comparison); the inspect walk (CheckPlainTree without the flush); the seal pass over a tree
#   already on disk; ExtractPackage + seal in one process as the install runs them, with both
#   parts. The seal part minus the inspect walk is the flush's own share.
# Packages are kept in BUILD_DIR/bench-unpack between runs; every extraction goes into a fresh
# folder beside them and is deleted afterwards. Waits (up to BENCH_WAIT_MIN, 40 min) for a
# running zip_directory_fuzzer to end first. Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
size_mib=${BENCH_SIZE_MIB:-1024}
# BENCH_DROP_CACHES=0 keeps the page cache even when it could be dropped.
drop_wanted=${BENCH_DROP_CACHES:-1}
# Longest wait for a running fuzzer, in minutes (0: do not wait).
wait_limit=$((${BENCH_WAIT_MIN:-40} * 60))

build_log=$(mktemp)
if ! "$root/tools/build.sh" >"$build_log" 2>&1; then
  tail -n 30 "$build_log" >&2
  rm -f "$build_log"
  exit 1
fi
rm -f "$build_log"
build=$(cd "$build" && pwd)
bench=$build/bin/unpack_bench.exe
work=$build/bench-unpack
mkdir -p "$work"

# The packages, kept between runs. Written under a temporary name and renamed, so that an
# interrupted run never leaves a short package that a later run would trust.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
make_package() {
  local zip=$1 layout=$2 count=$3 size=$4
  [ -s "$zip" ] && return 0
  echo "making $(basename "$zip") ($count x $((size / 1024)) KiB)..." >&2
  "$python" - "$zip.part" "$layout" "$count" "$size" <<'EOF'
import os, sys, zipfile

out, layout, count, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_STORED) as archive:
    for n in range(count):
        # Small files spread over folders of 256, as a game's data folders would be.
        name = f"large/f{n:04d}.bin" if layout == "large" else f"small/d{n // 256:03d}/f{n:05d}.bin"
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_STORED
        # Random bytes, so that the same figures hold for a deflated package.
        archive.writestr(info, os.urandom(size))
EOF
  mv "$zip.part" "$zip"
}
large_count=$((size_mib / 16))
[ "$large_count" -ge 1 ] || large_count=1
small_count=$((size_mib * 16))
large_zip=$work/large-${size_mib}m.zip
small_zip=$work/small-${size_mib}m.zip
make_package "$large_zip" large "$large_count" $((16 * 1048576))
make_package "$small_zip" small "$small_count" 65536

# Other work on the machine skews every figure: let a running fuzzer end first.
busy_note=""
waited=0
while pgrep -f '(^|/)zip_directory_fuzzer( |$)' >/dev/null; do
  if [ "$waited" -ge "$wait_limit" ]; then
    busy_note="zip_directory_fuzzer was running (waited $((waited / 60)) min): figures measured beside it"
    break
  fi
  echo "zip_directory_fuzzer is running; waiting for it to end ($((waited / 60)) min so far)..." >&2
  sleep 60
  waited=$((waited + 60))
done
[ "$waited" -gt 0 ] && [ -z "$busy_note" ] && busy_note="waited $((waited / 60)) min for zip_directory_fuzzer to end"

. "$root/tools/wine-env.sh"
prefix=$build/wineprefix-unpack-bench
rm -rf "$prefix"
wine_env_up "$prefix"
runs=$(mktemp -d "$work/run.XXXXXX")
finish() {
  wine_env_down
  rm -rf "$runs"
}
trap finish EXIT
bash "$root/tools/prefix.d/20-tar-stand-in.sh" "$build"
tar_exe=$prefix/drive_c/windows/system32/tar.exe

# Dropping the page cache needs root and may be refused (in a container, say); then each
# figure only starts after a sync.
can_drop=0
if [ "$drop_wanted" = 1 ] && [ "$(id -u)" = 0 ]; then
  sync
  if (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then can_drop=1; fi
fi
# Before each extraction: nothing left to write, and (when allowed) the package read from the
# disk. Wine's own code is read back in at once, so that it is not charged to the figure.
settle_cold() {
  sync
  if [ "$can_drop" = 1 ]; then
    echo 3 >/proc/sys/vm/drop_caches
    wine "$bench" >/dev/null 2>&1 || true
    wine "$tar_exe" >/dev/null 2>&1 || true
  fi
}

now() { date +%s.%N; }
# Windows programs end their lines with CR LF.
field() { tr -d '\r' | sed -n "s/.*\b$1=\([^ ]*\).*/\1/p"; }
mibps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / 1048576 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
load1() { cut -d' ' -f1 /proc/loadavg; }
win() { winepath -w "$1"; }

declare -A secs load
declare -A files bytes
# Checks that a tree holds the whole package, from a bench line.
check_tree() {
  local name=$1 line=$2 expected_files=$3
  local got_files got_bytes
  got_files=$(echo "$line" | field files)
  got_bytes=$(echo "$line" | field bytes)
  if [ "$got_files" != "$expected_files" ]; then
    echo "$name: $got_files files where $expected_files were packed: $line" >&2
    exit 1
  fi
  files[$name]=$got_files
  bytes[$name]=$got_bytes
}
fault_free() {
  local line=$1 fault
  fault=$(echo "$line" | field fault)
  [ -z "$fault" ] || [ "$fault" = none ] || { echo "tree fault: $line" >&2; exit 1; }
}

measure_package() {
  local name=$1 zip=$2 expected_files=$3
  local zip_win first second line start
  zip_win=$(win "$zip")
  first=$runs/$name-extract
  second=$runs/$name-unpack

  settle_cold
  line=$(wine "$bench" extract "$zip_win" "$(win "$first")")
  check_tree "$name" "$line" "$expected_files"
  secs[$name,x]=$(echo "$line" | field seconds)
  load[$name,x]=$(load1)

  start=$(now)
  sync
  secs[$name,sync]=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
  load[$name,sync]=$(load1)

  # The walks run on the tree just written, its folders still in the cache, as the install's
  # seal does; dropping the cache here would charge them for reading metadata back.
  line=$(wine "$bench" inspect "$(win "$first")")
  fault_free "$line"
  secs[$name,i]=$(echo "$line" | field seconds)
  load[$name,i]=$(load1)

  sync
  line=$(wine "$bench" seal "$(win "$first")")
  fault_free "$line"
  secs[$name,sc]=$(echo "$line" | field seconds)
  load[$name,sc]=$(load1)
  rm -rf "$first"

  settle_cold
  line=$(wine "$bench" unpack "$zip_win" "$(win "$second")")
  fault_free "$line"
  check_tree "$name" "$line" "$expected_files"
  secs[$name,u]=$(echo "$line" | field seconds)
  secs[$name,ux]=$(echo "$line" | field extract_seconds)
  secs[$name,us]=$(echo "$line" | field seal_seconds)
  load[$name,u]=$(load1)
  load[$name,ux]=${load[$name,u]}
  load[$name,us]=${load[$name,u]}
  rm -rf "$second"
  sync
}

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
measure_package large "$large_zip" "$large_count"
measure_package small "$small_zip" "$small_count"
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

cell() { # package row
  printf '%8s %8s %5s' "${secs[$1,$2]}" "$(mibps "${bytes[$1]}" "${secs[$1,$2]}")" "${load[$1,$2]}"
}
row() { # row label
  printf '%-46s %s   %s\n' "$2" "$(cell large "$1")" "$(cell small "$1")"
}

echo
echo "Packages: ${size_mib} MiB each, stored ZIP of random bytes;" \
  "large: ${files[large]} files, ${bytes[large]} bytes; small: ${files[small]} files," \
  "${bytes[small]} bytes"
echo "Extractions in $work (same disk as the build folder, $(df --output=source "$work" | tail -1));" \
  "$(nproc) cores; $(wine --version)"
if [ "$can_drop" = 1 ]; then
  echo "Page cache: synced and dropped (echo 3 > /proc/sys/vm/drop_caches) before each" \
    "extraction; the walks run on the tree just written, after a sync only"
else
  echo "Page cache: could not be dropped here; sync only before each figure" \
    "(packages may be read from the cache)"
fi
echo "Load average (1, 5, 15 min): $load_start at the start, $load_end at the end${busy_note:+; $busy_note}"
printf '%-46s %-24s   %-24s\n' "" "large files (16 MiB)" "small files (64 KiB)"
printf '%-46s %8s %8s %5s   %8s %8s %5s\n' "figure" "seconds" "MiB/s" "load" "seconds" "MiB/s" "load"
row x "extraction alone (ExtractPackage)"
row sync "Linux sync of what it left (reference)"
row i "inspect walk (CheckPlainTree, no flush)"
row sc "seal over a tree already on disk"
row u "extraction + seal, one process (the install)"
row ux "  its extraction part"
row us "  its seal part (the flush pass)"
for name in large small; do
  flush=$(awk -v a="${secs[$name,us]}" -v b="${secs[$name,i]}" 'BEGIN { printf "%.3f", a - b }')
  echo "$name: extraction + seal vs extraction alone: $(ratio "${secs[$name,u]}" "${secs[$name,x]}");" \
    "the flush's own share (seal part minus inspect walk): $flush s," \
    "$(awk -v f="$flush" -v t="${secs[$name,u]}" 'BEGIN { printf "%.0f", 100 * f / t }')% of extraction + seal," \
    "$(awk -v f="$flush" -v n="${files[$name]}" 'BEGIN { printf "%.2f", 1000 * f / n }') ms a file"
done
