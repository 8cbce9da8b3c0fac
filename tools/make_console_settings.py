#!/usr/bin/env python3
"""Writes the console settings template that the client carries as RCDATA 101 (6680 bytes)."""
import sys

SIZE = 6680
RUNS = [
    (1807, bytes.fromhex("4001")),
    (2290, bytes.fromhex("474D5400425354000A05000203050001")),
    (2310, bytes.fromhex("FFFFFFC4")),
    (2325, bytes.fromhex("01")),
    (2331, bytes.fromhex("010001")),
    (2337, bytes.fromhex("40")),
    (2342, bytes.fromhex("6703")),
    (2626, bytes.fromhex("050002D0050002D002D00240")),
    (2641, bytes.fromhex("FF")),
    (2727, bytes.fromhex("3F333333")),
    (6160, "Xenia TV".encode("utf-16-be")),
]


def build() -> bytes:
    image = bytearray(SIZE)
    for offset, data in RUNS:
        image[offset:offset + len(data)] = data
    assert len(image) == SIZE
    return bytes(image)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(build())
