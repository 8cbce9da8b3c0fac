#!/usr/bin/env bash
# Package download and check throughput, in one run against one loopback HTTPS server and one
# generated package (1 GiB unless BENCH_SIZE_MIB says otherwise). Prints the throughput of:
#   a plain WinHTTP read loop that discards the bytes, curl, the client's own asynchronous
#   WinHTTP reads (HttpsGet, bytes discarded: what DownloadPackage's reading costs alone),
#   DownloadPackage;
#   a plain CNG SHA-256 loop over the file on disk, VerifyPackageFile, sha256sum;
# each next to the plain figure(s) it is made of; DownloadPackage against the slower of the two
# plain loops (goal: 0.9, reading overlapped with hashing and writing); the client's peak working
# set during the download beside the idle client's, the plain WinHTTP loop's and the client's
# own reads'. Then resumption: the check of kept bytes (a whole package kept: no request)
# beside the CNG loop, and the bytes the server sends again when the client is killed at 40
# percent and started again (goal: no more than one 256 KiB chunk). Needs root (ports
# 443/8443/80); runs in its own network namespace so that it does not collide with a test run.
# Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
size_mib=${BENCH_SIZE_MIB:-1024}

if [ -z "${BENCH_IN_NAMESPACE:-}" ] && [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
  exec unshare --net env BENCH_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' \
    "$0" "$@"
fi

# Only what this script runs, so that work in progress elsewhere in the tree does not stop it.
build_log=$("$root/tools/build.sh" download_bench trust-test-ca 2>&1) || {
  echo "$build_log" >&2
  exit 1
}
build=$(cd "$build" && pwd)
. "$root/tools/wine-env.sh"
prefix=$build/wineprefix-bench
rm -rf "$prefix"
wine_env_up "$prefix"
state=$build/https-test-server
download=$build/bench-download.bin
finish() {
  if [ -s "$build/https-test-server.pid" ]; then
    kill "$(cat "$build/https-test-server.pid")" 2>/dev/null || true
    rm -f "$build/https-test-server.pid"
  fi
  wine_env_down
  rm -f "$download" "$build/bench-partial.bin" "$build/bench-partial.bin.record" \
    "$build/bench-idle.out"
}
trap finish EXIT
bash "$root/tools/prefix.d/10-https-test-server.sh" "$build"
[ -s "$state/server.info" ] || { echo "the HTTPS test server did not start" >&2; exit 1; }

# The package: random bytes, kept between runs.
mkdir -p "$state/www/bench"
package=$state/www/bench/package-${size_mib}m.bin
bytes=$((size_mib * 1024 * 1024))
if [ "$(stat -c %s "$package" 2>/dev/null || echo 0)" != "$bytes" ]; then
  echo "making a ${size_mib} MiB package..." >&2
  head -c "$bytes" /dev/urandom >"$package"
fi
url=https://localhost/bench/$(basename "$package")
package_win=$(winepath -w "$package")
download_win=$(winepath -w "$download")
bench=$build/bin/download_bench.exe

now() { date +%s.%N; }
# Windows programs end their lines with CR LF.
field() { tr -d '\r' | sed -n "s/.*\b$1=\([^ ]*\).*/\1/p"; }
mibps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / 1048576 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# sha256sum first: it also gives the digest, and warms the page cache for every later reader.
start=$(now)
digest=$(sha256sum "$package" | cut -d' ' -f1)
sha256sum_s=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
sha256sum_r=$(mibps "$bytes" "$sha256sum_s")

# Runs a bench mode in the background, sampling the Linux view of the process's peak resident
# size beside it (hwm_kib); its output goes to the file named first.
sampled() {
  local out=$1
  shift
  wine "$bench" "$@" >"$out" &
  local client=$!
  hwm_kib=0
  while kill -0 "$client" 2>/dev/null; do
    now_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$client/status" 2>/dev/null || echo 0)
    [ -n "$now_kib" ] && [ "$now_kib" -gt "$hwm_kib" ] && hwm_kib=$now_kib
    sleep 0.2
  done
  wait "$client"
}

sampled "$build/bench-idle.out" idle
idle_peak=$(field peak_working_set <"$build/bench-idle.out")
idle_hwm_kib=$hwm_kib

line=$(wine "$bench" winhttp-read "$url")
winhttp_r=$(mibps "$(echo "$line" | field bytes)" "$(echo "$line" | field seconds)")
winhttp_peak=$(echo "$line" | field peak_working_set)

line=$(wine "$bench" client-read "$url")
client_read_r=$(mibps "$(echo "$line" | field bytes)" "$(echo "$line" | field seconds)")
client_reads=$(echo "$line" | field reads)
client_read_peak=$(echo "$line" | field peak_working_set)

curl_bps=$(curl -sS --cacert "$state/ca.pem" -o /dev/null -w '%{speed_download}' "$url")
curl_r=$(awk -v b="$curl_bps" 'BEGIN { printf "%.1f", b / 1048576 }')

sampled "$build/bench-download.out" download "$url" "$bytes" "$digest" "$download_win"
line=$(cat "$build/bench-download.out")
download_r=$(mibps "$(echo "$line" | field bytes)" "$(echo "$line" | field seconds)")
download_peak=$(echo "$line" | field peak_working_set)
cmp -s "$package" "$download" || { echo "downloaded file differs" >&2; exit 1; }

line=$(wine "$bench" cng-hash "$package_win")
cng_r=$(mibps "$(echo "$line" | field bytes)" "$(echo "$line" | field seconds)")

line=$(wine "$bench" verify "$package_win" "$bytes" "$digest")
[ "$(echo "$line" | field result)" = true ] || { echo "VerifyPackageFile said false" >&2; exit 1; }
verify_r=$(mibps "$(echo "$line" | field bytes)" "$(echo "$line" | field seconds)")

# The check of kept bytes: a whole kept package resumes without any request, so the call is
# the hashing pass alone.
partial=$build/bench-partial.bin
partial_win=$(winepath -w "$partial")
cp "$package" "$partial"
wine "$bench" adopt "$url" "$bytes" "$digest" "$partial_win" >/dev/null
line=$(wine "$bench" resume "$url" "$bytes" "$digest" "$partial_win")
[ "$(echo "$line" | field kept)" = "$bytes" ] || { echo "the kept package was not resumed" >&2; exit 1; }
kept_check_r=$(mibps "$bytes" "$(echo "$line" | field seconds)")

# Killed at 40 percent (the server stalls there), then started again: what the server sent in all.
control() { curl -sS -X POST --data "$1" http://localhost/__control; }
path=/bench/$(basename "$package")
stall=$((bytes * 40 / 100 / 262144 * 262144))
rm -f "$partial" "$partial.record"
control '{"op":"clear","prefix":"/bench/"}' >/dev/null
control "{\"op\":\"script\",\"path\":\"$path\",\"steps\":[{\"stall_after\":$stall,\"stall_ms\":600000}]}" >/dev/null
# Started from a subshell so that the shell has no job to report as killed.
(wine "$bench" resume "$url" "$bytes" "$digest" "$partial_win" >/dev/null 2>&1 &)
# A fast body is read in bursts, so the client may hold up to one read chunk of the bytes
# before the stall unwritten: wait until what it wrote is that close and stays put.
settled=0
last=-1
for _ in $(seq 600); do
  kept_now=$(stat -c %s "$partial" 2>/dev/null || echo 0)
  if [ "$kept_now" -ge $((stall - 262144)) ] && [ "$kept_now" = "$last" ]; then
    settled=$((settled + 1))
    [ "$settled" -ge 5 ] && break
  else
    settled=0
  fi
  last=$kept_now
  sleep 0.1
done
pkill -9 -f "bench-partial.bin" || true
for _ in $(seq 100); do pgrep -f "bench-partial.bin" >/dev/null || break; sleep 0.1; done
kept_at_kill=$(stat -c %s "$partial")
control "{\"op\":\"script\",\"path\":\"$path\",\"steps\":[]}" >/dev/null
line=$(wine "$bench" resume "$url" "$bytes" "$digest" "$partial_win")
cmp -s "$package" "$partial" || { echo "resumed file differs" >&2; exit 1; }
sent_total=$(control "{\"op\":\"log\",\"path\":\"$path\"}" | awk -F'\t' '{ s += $5 } END { print s + 0 }')
refetched=$((sent_total - bytes))
rm -f "$partial" "$partial.record"

fastest_download_part=$(awk -v a="$winhttp_r" -v b="$cng_r" 'BEGIN { print (a > b) ? a : b }')
slowest_download_part=$(awk -v a="$winhttp_r" -v b="$cng_r" 'BEGIN { print (a < b) ? a : b }')
serial_bound=$(awk -v a="$winhttp_r" -v b="$cng_r" 'BEGIN { printf "%.1f", 1 / (1 / a + 1 / b) }')

echo
echo "Package: ${size_mib} MiB, $url; $(nproc) cores; $(wine --version)"
printf '%-44s %10s  %s\n' "figure" "MiB/s" "ratio"
printf '%-44s %10s  %s\n' "plain WinHTTP read loop (bytes discarded)" "$winhttp_r" "1.00"
printf '%-44s %10s  %s\n' "curl" "$curl_r" "$(ratio "$curl_r" "$winhttp_r") of the WinHTTP loop"
printf '%-44s %10s  %s\n' "the client's own reads (HttpsGet, discarded)" "$client_read_r" \
  "$(ratio "$client_read_r" "$winhttp_r") of the WinHTTP loop; $client_reads reads of $((bytes / client_reads)) bytes on average"
printf '%-44s %10s  %s\n' "plain CNG SHA-256 loop over the file" "$cng_r" "1.00"
printf '%-44s %10s  %s\n' "DownloadPackage" "$download_r" \
  "$(ratio "$download_r" "$fastest_download_part") of the faster part ($fastest_download_part); $(ratio "$download_r" "$winhttp_r") of WinHTTP, $(ratio "$download_r" "$cng_r") of CNG; read+hash one after the other would give $serial_bound"
printf '%-44s %10s  %s\n' "VerifyPackageFile" "$verify_r" "$(ratio "$verify_r" "$cng_r") of the CNG loop"
printf '%-44s %10s  %s\n' "sha256sum" "$sha256sum_r" "$(ratio "$sha256sum_r" "$cng_r") of the CNG loop"
printf '%-44s %10s  %s\n' "check of kept bytes before a resume" "$kept_check_r" "$(ratio "$kept_check_r" "$cng_r") of the CNG loop"
echo "Killed at 40% (${kept_at_kill} bytes kept) and started again: the server sent $sent_total bytes" \
  "in all for a ${bytes}-byte package; fetched again: $refetched bytes" \
  "($(awk -v a="$refetched" 'BEGIN { printf "%.2f", a / 262144 }') chunks of 256 KiB; goal: at most 1)"
echo "DownloadPackage against the slower plain loop ($slowest_download_part MiB/s):" \
  "$(ratio "$download_r" "$slowest_download_part") (goal: 0.90); $(ratio "$download_r" "$client_read_r") of the client's own reads"
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
echo "Client peak working set during the download: $(mib "$download_peak") MiB; idle client:" \
  "$(mib "$idle_peak") MiB; plain WinHTTP loop: $(mib "$winhttp_peak") MiB; the client's own reads:" \
  "$(mib "$client_read_peak") MiB (GetProcessMemoryInfo)." \
  "Resident at most (Linux VmHWM of the Wine process): $((hwm_kib / 1024)) MiB during the" \
  "download, $((idle_hwm_kib / 1024)) MiB idle"
