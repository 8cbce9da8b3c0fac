#!/usr/bin/env bash
# Makes the game packages the install pipeline tests download: ZIP archives written with
# Python's zipfile (a Windows test cannot run Linux zip tools under Wine and wait for them).
# Usage: 40-install-fixtures.sh BUILD_DIR. Writes BUILD_DIR/test-fixtures/install/:
#   plain-game.zip        bin/game.exe and a data file, for a catalogue game
#   flagship.zip          the flagship's layout: asf2-recomp-0.4.11-win64/ with asf2.exe (a real
#                         Windows program, so its resources can be stamped), the six runtime
#                         files, asf2.toml, asf2.default.toml and game/ (default.xex of the
#                         flagship's title and the AshenGame folder)
#   flagship-no-gpu-dll.zip  the same without rexgpu-xenos.dll
#   corrupt.zip           plain-game.zip with damaged compressed data
#   large-game.zip        bin/game.exe (the test game, so that it runs) and 64 stored 1 MiB
#                         members of random bytes, for tests that interrupt the client
#                         mid-download or mid-extraction
set -euo pipefail
build=$(cd "$1" && pwd)
out=$build/test-fixtures/install
rm -rf "$out"
mkdir -p "$out"
python=/usr/bin/python3
[ -x "$python" ] || python=python3

"$python" - "$out" "$build/bin/test-game.exe" <<'PY'
import os, random, struct, sys, zipfile

out, game_exe = sys.argv[1], sys.argv[2]

def xex(title_id):
    # XEX2 header with one optional header: the execution info block right after it.
    info_offset = 24 + 8
    header = b"XEX2" + bytes(16) + struct.pack(">I", 1)
    header += struct.pack(">II", 0x00040006, info_offset)
    block = bytes(12) + struct.pack(">I", title_id) + bytes(8)
    return header + block

def make(name, members):
    with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED) as z:
        for path, data in members:
            if path.endswith("/"):
                z.writestr(zipfile.ZipInfo(path), b"")
            else:
                z.writestr(path, data)

payload = bytes((i * 7 + 3) % 251 for i in range(300000))
make("plain-game.zip", [("bin/game.exe", b"MZ plain game"), ("bin/data/level.bin", payload)])

with open(game_exe, "rb") as f:
    exe = f.read()
base = "asf2-recomp-0.4.11-win64/"
runtime = ["vcruntime140.dll", "vcruntime140_1.dll", "msvcp140.dll",
           "msvcp140_atomic_wait.dll", "rexruntime.dll", "rexgpu-xenos.dll"]
flagship = [(base + "asf2.exe", exe)]
flagship += [(base + name, b"runtime " + name.encode()) for name in runtime]
flagship += [(base + "asf2.toml", b"# packaged settings\nkeybind_b=E\n"),
             (base + "asf2.default.toml", b"[gpu]\n# resolution_scale = 2\n"),
             (base + "game/default.xex", xex(0x3C61A9D4)),
             (base + "game/AshenGame/", b""),
             (base + "game/AshenGame/data.bin", payload[:5000])]
make("flagship.zip", flagship)
make("flagship-no-gpu-dll.zip", [m for m in flagship if not m[0].endswith("rexgpu-xenos.dll")])

rng = random.Random(20261214)
with zipfile.ZipFile(os.path.join(out, "large-game.zip"), "w", zipfile.ZIP_STORED) as z:
    z.writestr("bin/game.exe", exe)
    for i in range(64):
        z.writestr("data/part-%02d.bin" % i, rng.randbytes(1 << 20))

with open(os.path.join(out, "plain-game.zip"), "rb") as f:
    data = bytearray(f.read())
middle = len(data) // 2
data[middle:middle + 64] = bytes(64)
with open(os.path.join(out, "corrupt.zip"), "wb") as f:
    f.write(data)
PY
