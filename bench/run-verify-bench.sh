#!/usr/bin/env bash
# What checking an installed game's files costs beside reading them plainly, on one generated
# game folder (about 1 GiB unless BENCH_SIZE_MIB says otherwise; a few hundred files from 4 KiB
# to 64 MiB, random bytes, spread over folders), kept in BUILD_DIR/bench-verify between runs
# with the list of its files' sizes and CRC-32s (as an install record lists them).
# In one run, BENCH_ROUNDS (3) times each, interleaved: a plain read of the listed files
# (ReadFile loop, 1 MiB reads, bytes discarded) and VerifyInstalledFiles; MiB/s of each, their
# median, and the ratio of the medians against the goal (the check at least 0.8 of the plain
# read). Warm page cache first (the folder read once before); then, when root may drop the page
# cache (echo 3 > /proc/sys/vm/drop_caches), the same pair from a cold cache. Not part of the
# tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
size_mib=${BENCH_SIZE_MIB:-1024}
rounds=${BENCH_ROUNDS:-3}
# BENCH_DROP_CACHES=0 keeps the page cache even when it could be dropped.
drop_wanted=${BENCH_DROP_CACHES:-1}

# Only what this script runs, so that work in progress elsewhere in the tree does not stop it.
build_log=$("$root/tools/build.sh" verify_bench 2>&1) || {
  echo "$build_log" >&2
  exit 1
}
build=$(cd "$build" && pwd)
bench=$build/bin/verify_bench.exe
work=$build/bench-verify
game=$work/game-${size_mib}m
list=$work/game-${size_mib}m.list
mkdir -p "$work"

# The folder and its list, kept between runs. Written under temporary names and renamed, so
# that an interrupted run never leaves a folder that a later run would trust.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
if [ ! -d "$game" ] || [ ! -s "$list" ]; then
  echo "making a ${size_mib} MiB game folder..." >&2
  rm -rf "$game.part" "$list.part"
  "$python" - "$game.part" "$list.part" "$size_mib" <<'EOF'
import os, random, sys, zlib

folder, listing, size_mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(20261215)
total = size_mib << 20
# Sizes spread evenly on a log scale from 4 KiB to 64 MiB, as a game's data files are: many
# small ones, a few large ones that hold most of the bytes.
sizes = []
while sum(sizes) < total:
    sizes.append(int(2 ** rng.uniform(12, 26)))
sizes[-1] -= sum(sizes) - total
sizes = [s for s in sizes if s > 0]
os.makedirs(folder)
with open(listing, "w", newline="\n") as out:
    for n, size in enumerate(sizes):
        relative = ["data", "d%02d" % (n % 16), "f%04d.bin" % n]
        path = os.path.join(folder, *relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        crc = 0
        with open(path, "wb") as f:
            left = size
            while left:
                chunk = os.urandom(min(left, 1 << 22))
                crc = zlib.crc32(chunk, crc)
                f.write(chunk)
                left -= len(chunk)
        out.write("%d %08x %s\n" % (size, crc, "\\".join(relative)))
EOF
  mv "$list.part" "$list"
  rm -rf "$game"
  mv "$game.part" "$game"
fi
files=$(wc -l <"$list")
bytes=$(awk '{ s += $1 } END { printf "%d", s }' "$list")

. "$root/tools/wine-env.sh"
prefix=$build/wineprefix-verify-bench
rm -rf "$prefix"
wine_env_up "$prefix"
trap wine_env_down EXIT
game_win=$(winepath -w "$game")
list_win=$(winepath -w "$list")

can_drop=0
if [ "$drop_wanted" = 1 ] && [ "$(id -u)" = 0 ]; then
  sync
  if (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then can_drop=1; fi
fi
# Before a cold figure: the folder's pages gone; Wine's own code read back in at once, so that
# it is not charged to the figure (the list is tiny and read with it).
settle_cold() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
  wine "$bench" >/dev/null 2>&1 || true
}

# Windows programs end their lines with CR LF.
field() { tr -d '\r' | sed -n "s/.*\b$1=\([^ ]*\).*/\1/p"; }
mibps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / 1048576 / s }'; }
median() {
  tr ' ' '\n' | sed '/^$/d' | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
load1() { cut -d' ' -f1 /proc/loadavg; }

# One figure: MiB/s of a mode; stops the run when the mode fails or reads the wrong amount.
measure() {
  local mode=$1 line got
  line=$(wine "$bench" "$mode" "$game_win" "$list_win") || {
    echo "$mode failed: $line" >&2
    exit 1
  }
  got=$(echo "$line" | field bytes)
  if [ "$got" != "$bytes" ]; then
    echo "$mode read $got bytes of $bytes: $line" >&2
    exit 1
  fi
  mibps "$bytes" "$(echo "$line" | field seconds)"
}

# Interleaved pairs; prints one line per pair and the medians' line.
run_pairs() {
  local label=$1 cold=$2 plain_all="" verify_all="" p v i
  for i in $(seq "$rounds"); do
    [ "$cold" = 1 ] && settle_cold
    p=$(measure plain)
    local load_p
    load_p=$(load1)
    [ "$cold" = 1 ] && settle_cold
    v=$(measure verify)
    printf '  %-5s round %d: plain read %8s MiB/s, VerifyInstalledFiles %8s MiB/s (load %s, %s)\n' \
      "$label" "$i" "$p" "$v" "$load_p" "$(load1)"
    plain_all="$plain_all $p"
    verify_all="$verify_all $v"
  done
  p=$(echo "$plain_all" | median)
  v=$(echo "$verify_all" | median)
  local r
  r=$(awk -v a="$v" -v b="$p" 'BEGIN { printf "%.2f", a / b }')
  printf '  %-5s median:  plain read %8s MiB/s, VerifyInstalledFiles %8s MiB/s,' "$label" "$p" "$v"
  printf ' ratio %s (goal 0.80: %s)\n' "$r" "$(awk -v r="$r" 'BEGIN { print (r >= 0.8) ? "met" : "NOT met" }')"
}

echo "Game folder: $files files, $bytes bytes ($size_mib MiB), random bytes, in $work" \
  "($(df --output=source "$work" | tail -1)); $(nproc) cores; $(wine --version)"
echo "Load average (1, 5, 15 min) at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
# Warm: everything read once first.
cat "$game"/data/*/* >/dev/null
echo "Warm page cache (the folder read once before):"
run_pairs warm 0
if [ "$can_drop" = 1 ]; then
  echo "Cold page cache (synced and dropped before each figure):"
  run_pairs cold 1
else
  echo "Cold page cache: not measured (dropping the page cache needs root and was refused here)"
fi
echo "Load average (1, 5, 15 min) at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
