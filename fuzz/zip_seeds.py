"""Writes a few tiny ZIP archives into the folder given, as seeds for zip_directory_fuzzer:
each reaches one branch of the reader that the test fixtures reach only in large archives."""
import io
import os
import subprocess
import sys
import tempfile
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def archive(members, compression=zipfile.ZIP_STORED):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", compression) as z:
        for name, content in members:
            if name.endswith("/"):
                z.mkdir(name)
            else:
                z.writestr(name, content)
    return data.getvalue()


save("tiny-stored.zip", archive([("a", b"x")]))
save("tiny-deflated.zip", archive([("a.txt", b"abc" * 40)], zipfile.ZIP_DEFLATED))
save("tiny-folders.zip", archive([("d/", b""), ("d/e/f", b"")]))
save("tiny-utf8.zip", archive([("ñ/ü.txt", b"u")]))


class Pipe(io.RawIOBase):
    """A sink that cannot seek, so zipfile writes data descriptors and ZIP64 local headers."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


pipe = Pipe()
with zipfile.ZipFile(pipe, "w") as z:
    info = zipfile.ZipInfo("s.txt", date_time=(2024, 6, 5, 12, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    with z.open(info, "w", force_zip64=True) as dst:
        dst.write(b"stream\n" * 8)
save("tiny-stream-zip64.zip", bytes(pipe.data))

# Info-ZIP writes ZIP64 end records and extra fields on request.
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "a"), "wb") as f:
        f.write(b"zip64\n")
    subprocess.run(["zip", "-q", "-fz", "seed.zip", "a"], cwd=folder, check=True)
    with open(os.path.join(folder, "seed.zip"), "rb") as f:
        save("tiny-info-zip64.zip", f.read())
