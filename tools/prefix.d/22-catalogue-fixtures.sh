#!/usr/bin/env bash
# Makes the signed catalogues the remote catalogue tests read, with tools/sign-catalogue and
# the development key, and checks every signature with the public key.
# Usage: 22-catalogue-fixtures.sh BUILD_DIR. Writes BUILD_DIR/test-fixtures/catalogue/:
#   good.txt                3 valid entries: prueba-1 (program "bin/Prueba Launcher.exe",
#                           8x4 24-bit cover), prueba-2 (UTF-8 title, 6x3 top-down cover),
#                           prueba-3 (no cover, both sizes at the 32 GiB maximum)
#   more.txt                good.txt's 3 entries after a new first one, prueba-4
#   empty.txt               signature and header, no entries
#   lines-40.txt            40 valid entries prueba-1..prueba-40, the most a catalogue holds
#   lines-41.txt            41 valid entries, one too many
#   crlf.txt                good.txt's entries ending with CR LF
#   no-final-newline.txt    good.txt's entries without the last LF
#   empty-middle-line.txt   good.txt's entries with an empty line after the first
#   builtin-id.txt          2 entries: prueba-1, then one with the built-in id ashfall-2
#   duplicate-id.txt        3 entries: prueba-1, prueba-2, prueba-1 again with another title
#   cover-32bit.txt         1 entry whose cover is an 8x4 32-bit bitmap
#   cover-wide.txt          1 entry whose cover is 321 pixels wide
# All are validly signed: only their contents or structure are wrong.
set -euo pipefail
build=$(cd "$1" && pwd)
tools=$(cd "$(dirname "$0")/.." && pwd)
out=$build/test-fixtures/catalogue
private_key=$tools/dev-catalogue-key/catalogue-private.pem
public_key=$tools/dev-catalogue-key/catalogue-public.pem
python=/usr/bin/python3
[ -x "$python" ] || python=python3
export LC_ALL=C.UTF-8

rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sha() { printf '%s' "$1" | sha256sum | cut -d' ' -f1; }

# id, title, version, package, sha256, program, package size, install size, languages, cover
entry() {
  local IFS=$'\t'
  printf '%s\n' "$*"
}

first=$(entry prueba-1 "Prueba Uno" 1.0.0 prueba-1/prueba-1.zip "$(sha prueba-1)" \
  "bin/Prueba Launcher.exe" 1048576 3145728 es-419,en-US @bmp:8x4x24)
second=$(entry prueba-2 "Canción del Ñandú" 2.1.3 prueba-2/prueba-2.zip "$(sha prueba-2)" \
  juego.exe 524288 1048576 es-419 @bmp:6x3x24:topdown)
third=$(entry prueba-3 "Prueba Tres" 0.9.1 paquetes/prueba-3.zip "$(sha prueba-3)" \
  bin/juego/prueba.exe 34359738368 34359738368 es-419,en-US,pt-BR "")

printf '%s\n' "$first" "$second" "$third" >"$work/good.lines"
printf '%s\n' "$(entry prueba-4 "Prueba Cuatro" 1.0.0 prueba-4/prueba-4.zip "$(sha prueba-4)" \
  prueba.exe 2048 4096 es-419 "")" "$first" "$second" "$third" >"$work/more.lines"
printf '%s\n' "$first" "$(entry ashfall-2 "Ashfall 2" 9.9.9 ashfall-2/ashfall-2.zip \
  "$(sha ashfall-2)" ashfall.exe 1000 2000 es-419 "")" >"$work/builtin-id.lines"
printf '%s\n' "$first" "$second" "$(entry prueba-1 "Prueba Uno Otra Vez" 1.0.1 \
  prueba-1/prueba-1-b.zip "$(sha prueba-1-b)" prueba.exe 1000 2000 es-419 "")" \
  >"$work/duplicate-id.lines"
entry prueba-1 "Prueba Uno" 1.0.0 prueba-1/prueba-1.zip "$(sha prueba-1)" prueba.exe \
  1000 2000 es-419 @bmp:8x4x32 >"$work/cover-32bit.lines"
entry prueba-1 "Prueba Uno" 1.0.0 prueba-1/prueba-1.zip "$(sha prueba-1)" prueba.exe \
  1000 2000 es-419 @bmp:321x2x24 >"$work/cover-wide.lines"

# Output file, then sign-catalogue.py options.
sign() {
  local name=$1
  shift
  "$python" "$tools/sign-catalogue/sign-catalogue.py" --key "$private_key" --out "$out/$name" "$@"
}
sign good.txt --lines "$work/good.lines"
sign more.txt --lines "$work/more.lines"
sign empty.txt
sign lines-40.txt --generate 40
sign lines-41.txt --generate 41
sign crlf.txt --lines "$work/good.lines" --crlf
sign no-final-newline.txt --lines "$work/good.lines" --no-final-newline
sign empty-middle-line.txt --lines "$work/good.lines" --empty-middle-line
sign builtin-id.txt --lines "$work/builtin-id.lines"
sign duplicate-id.txt --lines "$work/duplicate-id.lines"
sign cover-32bit.txt --lines "$work/cover-32bit.lines"
sign cover-wide.txt --lines "$work/cover-wide.lines"

# Every signature must verify over the bytes after the signature line.
for file in "$out"/*.txt; do
  if [ "$(head -c 513 "$file" | tail -c 1 | od -An -c | tr -d ' ')" != '\n' ]; then
    echo "22-catalogue-fixtures: $file: no line feed after 512 signature characters" >&2
    exit 1
  fi
  if ! openssl dgst -sha256 -verify "$public_key" \
      -signature <(head -c 512 "$file" | base64 -d) <(tail -c +514 "$file") >/dev/null; then
    echo "22-catalogue-fixtures: $file: signature does not verify" >&2
    exit 1
  fi
done
