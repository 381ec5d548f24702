#!/usr/bin/env python3
"""Writes the jobs of the pre-parse benchmark.

pagebreak-<N>.pcl  N MB of text with a form feed every 2 KB: with a text to be
                   inserted on a page, the pre-parser writes a page-break
                   marker in front of every one of them.
softfont-<N>.pcl   a TrueType soft font whose characters draw accented letters,
                   then N MB of text printed with it: the remapping moves the
                   characters and rewrites nearly every text byte to two bytes
                   of UTF-8.

Usage: make_preparse_jobs.py DIRECTORY --mb N [--mb N ...]
"""

import argparse
import os
import random

ESC = b"\x1b"
UEL = ESC + b"%-12345X"
WORDS = (b"the quick brown fox jumps over a lazy dog printer job queue page font symbol set "
         b"escape sequence raster margin orientation duplex tray bin copies barcode label").split()


def head(name: bytes) -> bytes:
    return (UEL + b"@PJL JOB NAME=\"" + name + b"\"\r\n@PJL ENTER LANGUAGE=PCL\r\n" + ESC + b"E" + ESC +
            b"&l0O" + ESC + b"&l26A" + ESC + b"&l6D")


def tail() -> bytes:
    return ESC + b"E" + UEL + b"@PJL EOJ\r\n" + UEL


def text_block(rng: random.Random, size: int) -> bytes:
    out = bytearray()
    while len(out) < size:
        out += b" ".join(rng.choice(WORDS) for _ in range(rng.randrange(6, 14))) + b"\r\n"
    return bytes(out[:size])


def write_pagebreak(path: str, megabytes: int) -> None:
    rng = random.Random(3)
    blocks = [text_block(rng, 2047) + b"\x0c" for _ in range(64)]
    target = megabytes * 1024 * 1024
    with open(path, "wb") as f:
        data = head(b"pagebreak")
        f.write(data)
        written, i = len(data), 0
        while written < target:
            f.write(blocks[i % len(blocks)])
            written += 2048
            i += 1
        f.write(tail())


def font_header(name: bytes) -> bytes:
    """A PCL font header of format 15 (TrueType), 72 bytes."""
    h = bytearray(72)
    h[1] = 72
    h[2] = 15       # format
    h[3] = 2        # font type
    h[13] = 1       # proportional
    h[14:16] = (19 * 32 + ord("U") - 64).to_bytes(2, "big")
    h[25:27] = (16602).to_bytes(2, "little")
    h[36:38] = (32).to_bytes(2, "big")
    h[38:40] = (255).to_bytes(2, "big")
    h[48:64] = name.ljust(16)
    return bytes(h)


def character(code: int, glyph: int) -> bytes:
    data = bytes([15, 0, 2, 15, 0, 4]) + glyph.to_bytes(2, "big") + b"glyph data"
    return ESC + b"*c%dE" % code + ESC + b"(s%dW" % len(data) + data


def write_softfont(path: str, megabytes: int) -> None:
    rng = random.Random(9)
    # Letters draw the accented letters of glyphs 98 to 129 (codes 196 and
    # up), so their text becomes two bytes of UTF-8 each.
    font = ESC + b"*c5D" + ESC + b")s72W" + font_header(b"BenchFont")
    for code in range(33, 127):
        glyph = 98 + (code - 33) % 32 if chr(code).isalpha() else code - 29
        font += character(code, glyph)
    font += ESC + b"*c5d5F"
    target = megabytes * 1024 * 1024
    with open(path, "wb") as f:
        data = head(b"softfont") + font + ESC + b"(5X"
        f.write(data)
        written = len(data)
        while written < target:
            page = bytearray()
            for line in range(60):
                page += ESC + b"&a%dV" % (line * 120 + 200) + text_block(rng, 80)
            page += b"\x0c"
            f.write(page)
            written += len(page)
        f.write(tail())


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("directory")
    p.add_argument("--mb", type=int, action="append", required=True)
    a = p.parse_args()
    os.makedirs(a.directory, exist_ok=True)
    for mb in a.mb:
        write_pagebreak(os.path.join(a.directory, "pagebreak-%d.pcl" % mb), mb)
        write_softfont(os.path.join(a.directory, "softfont-%d.pcl" % mb), mb)


if __name__ == "__main__":
    main()
