#!/usr/bin/env python3
"""Makes everything the development deployment's hosts serve, into one document folder:

  downloads/windows/games-catalog-v1.txt      the signed games catalogue (development key)
  talvoren-games/talvoren-ashen2-0.4.11.zip   the flagship's package, at its built-in address
  talvoren-games/<id>/<id>-<version>.zip      one package per catalogue game

Every game's program is the stand-in test game; an options file beside each copy tells it what
to do (open a window of the class the client looks for, write the flagship's loading log).
The output depends only on the inputs: ZIP members carry fixed times and the "random" data
comes from a fixed seed, so two builds from the same test game make the same SHA-256 digests.
With --publish ID VERSION it makes instead a later version of one game in a folder it made
before, as the service publishing an update would. See README.md beside this file."""

import argparse
import base64
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
SIGNER = os.path.join(TOOLS, "sign-catalogue", "sign-catalogue.py")
PRIVATE_KEY = os.path.join(TOOLS, "dev-catalogue-key", "catalogue-private.pem")
PUBLIC_KEY = os.path.join(TOOLS, "dev-catalogue-key", "catalogue-public.pem")

CATALOGUE_PATH = "downloads/windows/games-catalog-v1.txt"
PACKAGE_FOLDER = "talvoren-games"
FLAGSHIP_PACKAGE = "talvoren-ashen2-0.4.11.zip"
FLAGSHIP_BASE = "asf2-recomp-0.4.11-win64/"
FLAGSHIP_TITLE_ID = 0x3C61A9D4
FLAGSHIP_RUNTIME = ["vcruntime140.dll", "vcruntime140_1.dll", "msvcp140.dll",
                    "msvcp140_atomic_wait.dll", "rexruntime.dll", "rexgpu-xenos.dll"]

ZIP_TIME = (2024, 1, 1, 0, 0, 0)
COVER_WIDTH, COVER_HEIGHT = 192, 108  # 16:9, 24-bit: 62 262 bytes, under the 65 536 limit
# A person may play for a while; the stand-in otherwise ends itself after two minutes.
LIFETIME = "--lifetime-ms=14400000"
BIG_ARCHIVE_BYTES = 12 << 20  # the package whose download bar is worth watching


class Failure(Exception):
    pass


# Packages ------------------------------------------------------------------------------------

def zip_bytes(members):
    """A ZIP of (path, bytes, stored) members; folders end with "/". Same input, same bytes."""
    import io
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for path, data, stored in members:
            info = zipfile.ZipInfo(path, date_time=ZIP_TIME)
            info.create_system = 3
            if path.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
                archive.writestr(info, b"")
                continue
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=None if stored else 6)
    return buffer.getvalue()


def unpacked_size(members):
    return sum(len(data) for _, data, _ in members)


def options_file(*options):
    """The stand-in test game reads PROGRAM.options beside itself (command-line syntax)."""
    return (" ".join(options + (LIFETIME,)) + "\n").encode("utf-8")


def xex(title_id):
    """The smallest XEX2 header the content check accepts: one execution-info block."""
    info_offset = 24 + 8
    header = b"XEX2" + bytes(16) + struct.pack(">I", 1)
    header += struct.pack(">II", 0x00040006, info_offset)
    return header + bytes(12) + struct.pack(">I", title_id) + bytes(8)


def seeded_bytes(seed, size):
    return random.Random(seed).randbytes(size)


def flagship_members(game):
    base = FLAGSHIP_BASE
    members = [(base + "asf2.exe", game, False),
               (base + "asf2.options", options_file(
                   "--window=SDL_app", "--visible", "--size=1280x720",
                   "--log-interval-ms=900",
                   '--log-line="Initializing shader storage"',
                   '--log-line="SHADERSTORAGE loaded"',
                   '--log-line="FRAMESTATS frames=1"'), False)]
    members += [(base + name, b"development stand-in for " + name.encode() + b"\n", False)
                for name in FLAGSHIP_RUNTIME]
    members += [
        (base + "asf2.toml", b"# Ashfall 2 settings (development package)\nkeybind_b=E\n", False),
        (base + "asf2.default.toml",
         b"[gpu]\n# resolution_scale = 2\npresent_effect = \"bilinear\"\n"
         b"texture_cache_memory_limit_soft = 1024\ntexture_cache_memory_limit_hard = 2048\n"
         b"[game]\nasf2_unlock_fps = false\n# asf2_fps_cap = 0\n", False),
        (base + "game/default.xex", xex(FLAGSHIP_TITLE_ID), False),
        (base + "game/AshenGame/", b"", False),
        (base + "game/AshenGame/common.pak", seeded_bytes("ashfall-2", 256 << 10), True),
    ]
    return members


def window_game_options():
    return options_file("--window=TalvorenDevGame", "--visible", "--size=960x540")


def catalogue_games(game, published=None):
    """(entry fields without package data, members) for every catalogue game, in file order.
    published maps an id to a later version: that game's data files then come from a seed
    of its own, so its package has the same layout and another digest."""
    published = published or {}

    def seeded(game_id, size):
        version = published.get(game_id)
        return seeded_bytes(game_id if version is None else "%s@%s" % (game_id, version), size)

    skyline = [
        ("xenia/xenia_canary.exe", game, False),
        ("xenia/xenia_canary.options",
         options_file("--window=XeniaWindowClass", "--visible", "--menu", "--size=1280x720"),
         False),
        ("xenia/portable.txt", b"", False),
        ("xenia/xenia-canary.config.toml", b"[GPU]\ngpu = \"any\"\n", False),
        ("xenia/patches/5E1A7C03 - Skyline Rush IV.patch.toml",
         b"title_name = \"Skyline Rush IV\"\ntitle_id = \"5E1A7C03\"\n", False),
        ("Skyline4-Entrada.exe", game, False),
        ("Skyline4-Entrada.options", options_file(), False),
        ("Skyline4-Cursor.dll", b"development stand-in cursor library\n", False),
        # Random, stored: the download and the unpacking take long enough to watch.
        ("Skyline-IV.zar", seeded("skyline-iv", BIG_ARCHIVE_BYTES), True),
    ]
    marea = [
        ("MareaDeCristal.exe", game, False),
        ("MareaDeCristal.options", window_game_options(), False),
        ("datos/mareas.bin", seeded("marea-de-cristal", 192 << 10), True),
    ]
    cumbres = [
        ("bin/Cumbres Lanzador.exe", game, False),
        ("bin/Cumbres Lanzador.options", window_game_options(), False),
        ("bin/datos/ceniza.bin", seeded("cumbres-de-ceniza", 320 << 10), True),
        ("LEEME.txt", "Cumbres de Ceniza: paquete de desarrollo.\n".encode("utf-8"), False),
    ]
    jardin = [
        ("JardinBuho.exe", game, False),
        ("JardinBuho.options", window_game_options(), False),
        ("recursos/hojas.bin", seeded("el-jardin-del-buho", 96 << 10), True),
    ]
    return [
        (dict(id="skyline-iv", title="Skyline Rush IV: Noche en la ciudad", version="1.4.0",
              program="xenia/xenia_canary.exe", languages="es-419,en-US,fr-CA",
              cover=cover_skyline), skyline),
        (dict(id="marea-de-cristal", title="Marea de Cristal", version="2.0.1",
              program="MareaDeCristal.exe", languages="es-419,en-US", cover=cover_tide), marea),
        (dict(id="cumbres-de-ceniza", title="Cumbres de Ceniza", version="0.9.3",
              program="bin/Cumbres Lanzador.exe", languages="es-419,es-ES,en-US",
              cover=cover_peaks), cumbres),
        (dict(id="el-jardin-del-buho", title="El Jardín del Búho", version="1.1.0",
              program="JardinBuho.exe", languages="es-419,pt-BR,en-US", cover=cover_garden),
         jardin),
    ]


# Covers --------------------------------------------------------------------------------------

def bmp(pixel):
    """A 24-bit bottom-up bitmap file; pixel(x, y) gives (r, g, b) with y = 0 at the top."""
    w, h = COVER_WIDTH, COVER_HEIGHT
    row_size = (w * 3 + 3) // 4 * 4
    rows = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = (max(0, min(255, int(c))) for c in pixel(x, y))
            row += bytes((b, g, r))
        rows += row + bytes(row_size - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + bytes(rows)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def cover_skyline():
    rng = random.Random("skyline-cover")
    towers = []
    x = 0
    while x < COVER_WIDTH:
        width = rng.randint(10, 22)
        towers.append((x, x + width, rng.randint(30, 80)))
        x += width + rng.randint(1, 4)
    lit = {(x, y) for x in range(COVER_WIDTH) for y in range(COVER_HEIGHT)
           if x % 4 == 1 and y % 5 == 2 and rng.random() < 0.35}

    def pixel(x, y):
        sky = mix((16, 10, 48), (190, 40, 120), y / COVER_HEIGHT)
        if (x - 150) ** 2 + (y - 24) ** 2 < 120:
            return (250, 235, 200)
        for left, right, height in towers:
            if left <= x < right and y >= COVER_HEIGHT - height:
                return (255, 210, 90) if (x, y) in lit else (12, 8, 24)
        return sky
    return bmp(pixel)


def cover_tide():
    import math

    def pixel(x, y):
        sea_line = 60 + 6 * math.sin(x / 14.0)
        if abs(x - 96) + abs(y - 40) * 1.6 < 26:
            return mix((200, 250, 255), (60, 170, 220), (abs(x - 96) + abs(y - 40)) / 30)
        if y < sea_line:
            return mix((120, 200, 240), (250, 220, 200), y / 60)
        wave = 0.5 + 0.5 * math.sin(x / 9.0 + y / 3.0)
        return mix((10, 90, 120), (40, 160, 170), wave * (1 - (y - 60) / 60))
    return bmp(pixel)


def cover_peaks():
    rng = random.Random("peaks-cover")
    embers = {(rng.randrange(COVER_WIDTH), rng.randrange(COVER_HEIGHT)) for _ in range(90)}

    def ridge(x, base, height, period):
        phase = (x % period) / period
        return base - height * (1 - abs(2 * phase - 1))

    def pixel(x, y):
        if (x, y) in embers and y < 70:
            return (255, 170, 60)
        if y > ridge(x + 20, 108, 40, 70):
            return (40, 36, 38)
        if y > ridge(x, 90, 55, 96):
            return mix((110, 100, 100), (60, 55, 58), (y - 40) / 60)
        return mix((250, 120, 40), (70, 20, 30), y / COVER_HEIGHT)
    return bmp(pixel)


def cover_garden():
    import math

    def pixel(x, y):
        for cx in (80, 112):
            d = math.hypot(x - cx, y - 50)
            if d < 5:
                return (20, 20, 10)
            if d < 13:
                return (250, 200, 40)
            if d < 16:
                return (90, 60, 30)
        leaf = 0.5 + 0.5 * math.sin(x / 6.0) * math.cos(y / 5.0)
        return mix((20, 70, 30), (90, 170, 70), leaf * (1 - y / 160))
    return bmp(pixel)


# Catalogue -----------------------------------------------------------------------------------

def check_cover(data):
    """The cover rules the client applies, so a cover here never rejects the file."""
    if not 54 <= len(data) <= 65536 or data[:2] != b"BM":
        raise Failure("cover: not a bitmap file of 54 to 65 536 bytes")
    offset, info_size, width, height, planes, bits, compression = struct.unpack_from(
        "<IIiiHHI", data, 10)
    rows = (width * 3 + 3) // 4 * 4 * abs(height)
    if not (offset > 53 and info_size == 40 and 1 <= width <= 320 and 0 < abs(height) <= 180
            and planes == 1 and bits == 24 and compression == 0
            and len(data) - offset >= rows):
        raise Failure("cover: outside the client's bitmap rules")
    if len(base64.b64encode(data)) > 90000:
        raise Failure("cover: Base64 longer than 90 000 characters")


def verify_catalogue(catalogue, www):
    """Checks the signature with the public key and every package against its line."""
    if catalogue[512:513] != b"\n" or catalogue[513:530] != b"TALVOREN-GAMES-1\n":
        raise Failure("catalogue: signature or header line out of place")
    with tempfile.TemporaryDirectory() as work:
        signature = os.path.join(work, "signature")
        data = os.path.join(work, "data")
        with open(signature, "wb") as out:
            out.write(base64.b64decode(catalogue[:512], validate=True))
        with open(data, "wb") as out:
            out.write(catalogue[513:])
        result = subprocess.run(["openssl", "dgst", "-sha256", "-verify", PUBLIC_KEY,
                                 "-signature", signature, data], capture_output=True)
        if result.returncode != 0:
            raise Failure("catalogue: signature does not verify with %s" % PUBLIC_KEY)
    lines = catalogue[530:].decode("utf-8").split("\n")
    if lines[-1] != "" or len(lines) > 41:
        raise Failure("catalogue: bad line structure")
    for line in lines[:-1]:
        fields = line.split("\t")
        if len(fields) != 10:
            raise Failure("catalogue: a line without 10 fields")
        path = os.path.join(www, PACKAGE_FOLDER, fields[3])
        check_package(path, fields[4], int(fields[6]))
        if fields[9]:
            check_cover(base64.b64decode(fields[9], validate=True))


def check_package(path, digest, size):
    with open(path, "rb") as source:
        data = source.read()
    if len(data) != size or hashlib.sha256(data).hexdigest() != digest:
        raise Failure("%s: size or SHA-256 differs from what the client is given" % path)
    with zipfile.ZipFile(path) as archive:
        bad = archive.testzip()
        if bad is not None:
            raise Failure("%s: member %s is damaged" % (path, bad))


def sign_catalogue(lines):
    with tempfile.TemporaryDirectory() as work:
        lines_file = os.path.join(work, "catalogue.lines")
        with open(lines_file, "w", encoding="utf-8", newline="\n") as text:
            for fields in lines:
                text.write("\t".join(fields) + "\n")
        signed = os.path.join(work, "catalogue.txt")
        result = subprocess.run([sys.executable, SIGNER, "--key", PRIVATE_KEY, "--out", signed,
                                 "--lines", lines_file])
        if result.returncode != 0:
            raise Failure("the catalogue signer failed")
        with open(signed, "rb") as source:
            return source.read()


# Output --------------------------------------------------------------------------------------

def write_if_changed(path, data):
    """Leaves an identical file alone (its time too); replaces others whole."""
    try:
        with open(path, "rb") as source:
            if source.read() == data:
                return False
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    pending = path + ".next"
    with open(pending, "wb") as out:
        out.write(data)
    os.replace(pending, path)
    return True


def remove_others(www, kept):
    """Removes files under the folders this tool owns that it did not write this time."""
    for top in (PACKAGE_FOLDER, os.path.dirname(CATALOGUE_PATH)):
        for folder, _, files in os.walk(os.path.join(www, top), topdown=False):
            for name in files:
                path = os.path.join(folder, name)
                if os.path.abspath(path) not in kept:
                    os.remove(path)
            if folder != www and not os.listdir(folder):
                os.rmdir(folder)


def header_text(digest, size, install_size):
    return ("// Made by tools/dev-service/make-dev-content.py: the flagship package the development\n"
            "// service serves at the flagship's built-in address. Do not edit.\n"
            "#pragma once\n\n"
            "namespace talvoren::deployment {\n\n"
            "inline constexpr wchar_t devServiceFlagshipDigest[] =\n"
            "    L\"%s\";\n"
            "inline constexpr unsigned long long devServiceFlagshipSize = %dULL;\n"
            "inline constexpr unsigned long long devServiceFlagshipInstallSize = %dULL;\n\n"
            "}  // namespace talvoren::deployment\n" % (digest, size, install_size))


def make(test_game, www, header):
    with open(test_game, "rb") as source:
        game = source.read()
    if game[:2] != b"MZ":
        raise Failure("%s is not a Windows program" % test_game)
    www = os.path.abspath(www)
    kept = set()

    def put(relative, data):
        path = os.path.join(www, relative)
        write_if_changed(path, data)
        kept.add(os.path.abspath(path))

    flagship_content = flagship_members(game)
    flagship = zip_bytes(flagship_content)
    put(os.path.join(PACKAGE_FOLDER, FLAGSHIP_PACKAGE), flagship)
    flagship_digest = hashlib.sha256(flagship).hexdigest()

    lines = []
    largest = (0, "")
    for entry, members in catalogue_games(game):
        package_file = "%s/%s-%s.zip" % (entry["id"], entry["id"], entry["version"])
        data = zip_bytes(members)
        put(os.path.join(PACKAGE_FOLDER, package_file), data)
        largest = max(largest, (len(data), PACKAGE_FOLDER + "/" + package_file))
        cover = entry["cover"]()
        check_cover(cover)
        lines.append([entry["id"], entry["title"], entry["version"], package_file,
                      hashlib.sha256(data).hexdigest(), entry["program"], str(len(data)),
                      str(unpacked_size(members)), entry["languages"],
                      base64.b64encode(cover).decode("ascii")])

    catalogue = sign_catalogue(lines)
    put(CATALOGUE_PATH, catalogue)
    remove_others(www, kept)

    verify_catalogue(catalogue, www)
    check_package(os.path.join(www, PACKAGE_FOLDER, FLAGSHIP_PACKAGE), flagship_digest,
                  len(flagship))
    with zipfile.ZipFile(os.path.join(www, PACKAGE_FOLDER, FLAGSHIP_PACKAGE)) as archive:
        names = set(archive.namelist())
    for name in FLAGSHIP_RUNTIME + ["asf2.exe", "game/default.xex", "game/AshenGame/"]:
        if FLAGSHIP_BASE + name not in names:
            raise Failure("flagship package: %s missing" % name)

    if header:
        write_if_changed(os.path.abspath(header),
                         header_text(flagship_digest, len(flagship),
                                     unpacked_size(flagship_content)).encode("utf-8"))
    return {"flagship_sha256": flagship_digest, "flagship_size": len(flagship),
            "catalogue_games": len(lines), "big_package": largest[1]}


# A later version ----------------------------------------------------------------------------

def is_version(text):
    """The client's version rule: digits and dots, at most 24, not ending with a dot."""
    return (0 < len(text) <= 24 and all(c in "0123456789." for c in text)
            and not text.endswith("."))


def publish(test_game, www, game_id, version):
    """Puts a package of game_id at version beside the others and replaces that game's line of
    the served catalogue (its title, program, languages and cover kept), signed again. The
    package goes in place before the catalogue that names it, and the catalogue replaces the
    old one whole, so a client refreshing meanwhile sees one or the other. Older packages stay
    served (a download that started before goes on). Publishing the version the maker makes
    gives its package back."""
    if not is_version(version):
        raise Failure("version %r: digits and dots only, not ending with a dot" % version)
    with open(test_game, "rb") as source:
        game = source.read()
    www = os.path.abspath(www)
    catalogue_file = os.path.join(www, CATALOGUE_PATH)
    with open(catalogue_file, "rb") as source:
        served = source.read()
    verify_catalogue(served, www)
    lines = [line.split("\t") for line in served[530:].decode("utf-8").split("\n")[:-1]]
    made = {entry["id"]: (entry, members) for entry, members in catalogue_games(game)}
    if game_id not in made or not any(fields[0] == game_id for fields in lines):
        raise Failure("%s: not a game of the served catalogue" % game_id)
    if made[game_id][0]["version"] != version:
        made = {entry["id"]: (entry, members)
                for entry, members in catalogue_games(game, {game_id: version})}
    members = made[game_id][1]

    package_file = "%s/%s-%s.zip" % (game_id, game_id, version)
    data = zip_bytes(members)
    write_if_changed(os.path.join(www, PACKAGE_FOLDER, package_file), data)
    for fields in lines:
        if fields[0] == game_id:
            fields[2:5] = [version, package_file, hashlib.sha256(data).hexdigest()]
            fields[6:8] = [str(len(data)), str(unpacked_size(members))]
    catalogue = sign_catalogue(lines)
    # Checked before it is served: the signature and every line's package.
    pending = catalogue_file + ".published"
    with open(pending, "wb") as out:
        out.write(catalogue)
    try:
        verify_catalogue(catalogue, www)
    except Failure:
        os.remove(pending)
        raise
    os.replace(pending, catalogue_file)
    return {"game": game_id, "version": version, "package": PACKAGE_FOLDER + "/" + package_file,
            "sha256": hashlib.sha256(data).hexdigest(), "size": len(data),
            "install_size": unpacked_size(members)}


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--test-game", required=True, help="build/bin/test-game.exe")
    parser.add_argument("--out", required=True, help="document folder to fill")
    parser.add_argument("--header", help="also write the flagship's digest and size as a C++ "
                                         "header (rewritten only when they change)")
    parser.add_argument("--stamp", help="touched when everything was made and checked")
    parser.add_argument("--publish", nargs=2, metavar=("ID", "VERSION"),
                        help="instead of making everything: a package of that catalogue game "
                             "at that version, and the served catalogue's line for it replaced "
                             "and signed again (prints the new line's values)")
    args = parser.parse_args()
    if args.publish and (args.header or args.stamp):
        parser.error("--publish takes neither --header nor --stamp")
    return args


def main():
    args = parse_arguments()
    if shutil.which("openssl") is None:
        print("make-dev-content: the openssl command is not installed", file=sys.stderr)
        return 1
    try:
        if args.publish:
            published = publish(args.test_game, args.out, *args.publish)
            print("".join("%s=%s\n" % item for item in published.items()), end="")
            return 0
        made = make(args.test_game, args.out, args.header)
    except (Failure, OSError, zipfile.BadZipFile, ValueError) as error:
        print("make-dev-content: %s" % error, file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as out:
            out.write("".join("%s=%s\n" % item for item in made.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
