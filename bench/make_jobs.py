#!/usr/bin/env python3
"""Writes large, realistic PCL 5 jobs for the throughput benchmark.

text.pcl   a text job: PJL header, page set-up, font selections (fixed and
           proportional, regular and bold), positioned lines of text and a
           form feed at the end of every page.
raster.pcl a raster job shaped like ghostscript's ljet4 output: ESC E, page
           set-up (ESC & l), ESC * r raster graphics at 300 dpi on letter
           paper, rows as ESC * b # W with compression methods 0, 2 (PackBits)
           and 3 (delta row), blank rows skipped with ESC * b # Y, a form feed
           per page.
raster-small.pcl the same raster job at a quarter of the size, for telling
           whether a conversion stays linear in the size of its input.
ccitt.pcl  raster pages sent as CCITT Group 4 strips (compression method 8,
           64 rows a strip), coded by tiffcp from Debian's libtiff-tools;
           ccitt.tif the same pages' strips as a multi-page Group 4 TIFF and
           ccitt.pages their count, for timing tiffcp on the same pages.
uels.pcl   an input of many UELs: bare UELs, UELs each followed by one PJL
           line, and small jobs with their PJL header, text and form feed;
           uels-small.pcl the same at a quarter of the size.
barcode.pcl labels of linear barcodes (Code 39, Code 128, EAN-13, 2 of 5
           interleaved) asked for as barcode font selections, each with its
           readable line; the barcode engine draws every bar as PCL.
escp.pcl   an Epson ESC/P job for the Epson emulation (EPSONEMULATION=ON):
           text lines with bold, italic, underline, double width (an HP-GL/2
           label), line spacing, absolute and relative moves, and 8-dot bit
           images (ESC * 3, ESC K) drawn as raster.
mixed.pcl  the real jobs of a corpus directory (ghostscript's PCL 5 output
           and one PCL XL job) in one stream, the PCL XL job in the middle,
           repeated: everything behind the first PCL XL job passes unchanged.
pcl5.pcl   the real PCL 5 jobs of the corpus directory alone, one after the
           other, repeated: every byte is converted.
epson.prn  the real Epson ESC/P jobs of tests/data/emulations, repeated.
emu-NAME.prn and emu-NAME.ini, for each emulation, its jobs (the real
           line-printer jobs of tests/data/emulations and the fuzz seeds of
           the emulation) and the configuration that switches it on.

Every job is made from files of the repository (or generated), so that a
fresh clone gives the same jobs.

Usage: make_jobs.py DIRECTORY [--text-mb N] [--raster-mb N] [--ccitt-mb N] [--uel-kb N]
                              [--barcode-kb N] [--escp-kb N]
                              [--corpus DIR] [--mixed-mb N] [--pcl5-mb N]
                              [--epson-mb N] [--only JOB,...]
"""

import argparse
import glob
import os
import random
import shutil
import struct
import subprocess
import tempfile

ESC = b"\x1b"
UEL = ESC + b"%-12345X"


def packbits(row: bytes) -> bytes:
    """TIFF PackBits (PCL compression method 2)."""
    out = bytearray()
    i, n = 0, len(row)
    while i < n:
        run = 1
        while i + run < n and run < 128 and row[i + run] == row[i]:
            run += 1
        if run >= 2:
            out.append(257 - run)
            out.append(row[i])
            i += run
            continue
        start = i
        while i < n and i - start < 128 and not (i + 1 < n and row[i + 1] == row[i]):
            i += 1
        out.append(i - start - 1)
        out += row[start:i]
    return bytes(out)


def delta_row(row: bytes, seed: bytes) -> bytes:
    """Delta row (PCL compression method 3) against the previous row."""
    out = bytearray()
    i, n, last = 0, len(row), 0
    while i < n:
        if row[i] == seed[i]:
            i += 1
            continue
        start = i
        while i < n and i - start < 8 and row[i] != seed[i]:
            i += 1
        offset = start - last
        count = i - start
        if offset < 31:
            out.append(((count - 1) << 5) | offset)
        else:
            out.append(((count - 1) << 5) | 31)
            offset -= 31
            while offset >= 255:
                out.append(255)
                offset -= 255
            out.append(offset)
        out += row[start:i]
        last = i
    return bytes(out)


def pjl_header(name: bytes) -> bytes:
    return (UEL + b"@PJL JOB NAME=\"" + name + b"\"\r\n@PJL SET RESOLUTION=300\r\n"
            b"@PJL ENTER LANGUAGE=PCL\r\n")


def pjl_trailer() -> bytes:
    return UEL + b"@PJL EOJ\r\n" + UEL


def page_rows(rng: random.Random, width: int, rows: int):
    """The rows of one page of shapes and text-like noise."""
    bars = [(rng.randrange(width), rng.randrange(1, 40)) for _ in range(12)]
    for y in range(rows):
        row = bytearray(width)
        band = (y // 40) % 5
        if band != 4:
            for x, w in bars:
                for k in range(x, min(width, x + w)):
                    row[k] = 0xFF
            for k in range(6):  # diagonal strokes: every row differs a little
                x = (y * (k + 1) + k * 97) % width
                row[x] = 0xF0 >> (y % 4)
            if band in (1, 2):  # "text": short irregular strokes
                for _ in range(width // 12):
                    row[rng.randrange(width)] = rng.randrange(256)
        yield bytes(row)


def raster_page(rng: random.Random, width: int, rows: int) -> bytes:
    """One page of shapes and text-like noise, encoded row by row."""
    out = bytearray()
    out += ESC + b"*p0x0Y" + ESC + b"*r1A"
    seed = bytes(width)
    method = -1
    blank = 0
    for row in page_rows(rng, width, rows):
        if not any(row):
            blank += 1
            seed = row
            continue
        if blank:
            out += ESC + b"*b%dY" % blank
            blank = 0
        candidates = [(0, row.rstrip(b"\x00") or b"\x00"), (2, packbits(row)), (3, delta_row(row, seed))]
        m, data = min(candidates, key=lambda c: len(c[1]))
        if m != method:
            out += ESC + b"*b%dM" % m
            method = m
        out += ESC + b"*b%dW" % len(data) + data
        seed = row
    out += ESC + b"*rB\x0c"
    return bytes(out)


def write_raster(path: str, megabytes: int) -> None:
    rng = random.Random(5)
    width, rows = 2550 // 8, 3300
    pages = [raster_page(rng, width, rows) for _ in range(6)]
    head = (pjl_header(b"raster") + ESC + b"E" + ESC + b"&l0O" + ESC + b"&l2A" + ESC + b"&l0l0E" + ESC +
            b"*r0F" + ESC + b"&u300D" + ESC + b"*t300R")
    target = megabytes * 1024 * 1024
    with open(path, "wb") as f:
        f.write(head)
        written, i = len(head), 0
        while written < target:
            page = pages[i % len(pages)]
            f.write(page)
            written += len(page)
            i += 1
        tail = ESC + b"E" + pjl_trailer()
        f.write(tail)


def g4_strips(rows: list, width_px: int, rows_per_strip: int) -> list:
    """The rows coded in CCITT Group 4 by tiffcp, one byte string per strip."""
    data = b"".join(rows)
    tags = [(256, 4, width_px), (257, 4, len(rows)), (258, 3, 1), (259, 3, 1), (262, 3, 0),
            (273, 4, 8), (277, 3, 1), (278, 4, len(rows)), (279, 4, len(data))]
    ifd = struct.pack("<H", len(tags))
    for tag, typ, value in tags:
        ifd += struct.pack("<HHI", tag, typ, 1)
        ifd += struct.pack("<HH", value, 0) if typ == 3 else struct.pack("<I", value)
    ifd += struct.pack("<I", 0)
    tiff = b"II*\0" + struct.pack("<I", 8 + len(data)) + data + ifd
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, "in.tif"), os.path.join(d, "out.tif")
        with open(src, "wb") as f:
            f.write(tiff)
        subprocess.run(["tiffcp", "-c", "g4", "-r", str(rows_per_strip), src, dst], check=True)
        with open(dst, "rb") as f:
            out = f.read()
    (ifd_at,) = struct.unpack_from("<I", out, 4)
    (count,) = struct.unpack_from("<H", out, ifd_at)
    fields = {}
    for i in range(count):
        tag, typ, n, value = struct.unpack_from("<HHII", out, ifd_at + 2 + 12 * i)
        size = 2 if typ == 3 else 4
        if n * size <= 4:
            values = [struct.unpack_from("<H" if size == 2 else "<I", out, ifd_at + 10 + 12 * i + size * k)[0]
                      for k in range(n)]
        else:
            values = [struct.unpack_from("<H" if size == 2 else "<I", out, value + size * k)[0] for k in range(n)]
        fields[tag] = values
    return [out[o:o + c] for o, c in zip(fields[273], fields[279])]


def g4_tiff(pages: list, width_px: int, rows: int, rows_per_strip: int) -> bytes:
    """A multi-page TIFF of the pages' Group 4 strips as they stand (each page
    a list of strips), every page's strips written out, for timing libtiff's
    decoder on the same data."""
    out = bytearray(b"II*\0\0\0\0\0")
    link = 4  # where the offset of the next IFD goes
    for strips in pages:
        offsets = []
        for strip in strips:
            offsets.append(len(out))
            out += strip
        counts = [len(s) for s in strips]
        arrays_at = len(out)
        out += struct.pack("<%dI" % len(strips), *offsets)
        out += struct.pack("<%dI" % len(strips), *counts)
        if len(out) % 2:
            out += b"\0"
        ifd_at = len(out)
        struct.pack_into("<I", out, link, ifd_at)
        tags = [(256, 4, 1, width_px), (257, 4, 1, rows), (258, 3, 1, 1), (259, 3, 1, 4), (262, 3, 1, 0),
                (273, 4, len(strips), arrays_at), (277, 3, 1, 1), (278, 4, 1, rows_per_strip),
                (279, 4, len(strips), arrays_at + 4 * len(strips)), (293, 4, 1, 0)]
        out += struct.pack("<H", len(tags))
        for tag, typ, n, value in tags:
            out += struct.pack("<HHI", tag, typ, n)
            out += struct.pack("<HH", value, 0) if typ == 3 and n == 1 else struct.pack("<I", value)
        link = len(out)
        out += struct.pack("<I", 0)
    return bytes(out)


def write_ccitt(path: str, megabytes: int) -> None:
    """Pages of CCITT Group 4 strips, the way fax-capable drivers send them;
    beside the job, ccitt.tif holds the same pages' strips for tiffcp."""
    if shutil.which("tiffcp") is None:
        raise SystemExit("tiffcp is missing: install libtiff-tools for the CCITT job")
    rng = random.Random(11)
    width, rows = 2550 // 8, 3300
    pages = []
    page_strips = []
    for _ in range(3):
        strips = g4_strips(list(page_rows(rng, width, rows)), width * 8, 64)
        page = bytearray(ESC + b"*p0x0Y" + ESC + b"*r1A" + ESC + b"*b8M")
        for strip in strips:
            body = b"\0\0" + struct.pack(">H", width * 8) + strip
            page += ESC + b"*b%dW" % len(body) + body
        page += ESC + b"*rB\x0c"
        pages.append(bytes(page))
        page_strips.append(strips)
    head = pjl_header(b"ccitt") + ESC + b"E" + ESC + b"&l2A" + ESC + b"&u300D" + ESC + b"*t300R"
    target = megabytes * 1024 * 1024
    with open(path, "wb") as f:
        f.write(head)
        written, i = len(head), 0
        while written < target:
            f.write(pages[i % len(pages)])
            written += len(pages[i % len(pages)])
            i += 1
        f.write(ESC + b"E" + pjl_trailer())
    with open(os.path.join(os.path.dirname(path), "ccitt.tif"), "wb") as f:
        f.write(g4_tiff([page_strips[k % len(pages)] for k in range(i)], width * 8, rows, 64))
    with open(os.path.join(os.path.dirname(path), "ccitt.pages"), "w") as f:
        f.write("%d\n" % i)


WORDS = (b"the quick brown fox jumps over a lazy dog printer job queue page font symbol set "
         b"escape sequence raster margin orientation duplex tray bin copies barcode label").split()


def write_text(path: str, megabytes: int) -> None:
    rng = random.Random(7)
    fonts = [
        ESC + b"(10U" + ESC + b"(s0p12h10v0s0b3T",      # Courier 12 cpi
        ESC + b"(10U" + ESC + b"(s0p12h10v0s3b3T",      # Courier bold
        ESC + b"(8U" + ESC + b"(s1p12v0s0b4148T",       # proportional
        ESC + b"(19U" + ESC + b"(s1p10v1s0b16602T",     # proportional italic
    ]
    page = bytearray()
    target = megabytes * 1024 * 1024
    with open(path, "wb") as f:
        head = (pjl_header(b"text") + ESC + b"E" + ESC + b"&l0O" + ESC + b"&l26A" + ESC + b"&l6D" + ESC +
                b"&k2G" + ESC + b"&s0C")
        f.write(head)
        written = len(head)
        while written < target:
            page.clear()
            page += fonts[0]
            for line in range(60):
                if line % 7 == 0:
                    page += fonts[rng.randrange(len(fonts))]
                page += ESC + b"&a%dV" % (line * 120 + 200)
                page += b" ".join(rng.choice(WORDS) for _ in range(rng.randrange(6, 14))) + b"\r\n"
            page += b"\x0c"
            f.write(page)
            written += len(page)
        f.write(ESC + b"E" + pjl_trailer())


def write_uels(path: str, kilobytes: int) -> None:
    """A UEL every few bytes: the work at each UEL must not depend on the size
    of what follows it."""
    target = kilobytes * 1024
    written = 0
    n = 0
    with open(path, "wb") as f:
        while written < target:
            block = bytearray()
            block += UEL * 100
            block += (UEL + b"@PJL\n") * 100
            for _ in range(20):
                n += 1
                block += (pjl_header(b"uel%d" % n) + ESC + b"E" + ESC + b"&l1O" + b"job %d\r\n\x0c" % n +
                          ESC + b"E" + pjl_trailer())
            f.write(block)
            written += len(block)


def write_pages(path: str, kilobytes: int, head: bytes, page, tail: bytes = b"") -> None:
    """The head, then pages made by page() until the size is reached, then the tail."""
    target = kilobytes * 1024
    with open(path, "wb") as f:
        f.write(head)
        written = len(head)
        while written < target:
            body = page()
            f.write(body)
            written += len(body)
        f.write(tail)


def write_barcode(path: str, kilobytes: int) -> None:
    """Label pages: each label a line of text and four barcodes, the data
    random, so that bars and moves of every width are drawn."""
    rng = random.Random(5)
    text_font = ESC + b"(8U" + ESC + b"(s0p10h12v0s0b3T"
    n = 0

    def digits(k: int) -> bytes:
        return bytes(rng.choice(b"0123456789") for _ in range(k))

    def label_page() -> bytes:
        nonlocal n
        page = bytearray()
        for label in range(6):
            n += 1
            row = 4 + label * 10
            page += text_font + ESC + b"&a%dR" % row + ESC + b"&a5CParcel %d" % n
            page += ESC + b"&a%dR" % (row + 2) + ESC + b"&a5C" + ESC + b"(s1p0h24v4s4b24670T"
            page += b"QOR-" + digits(rng.randrange(4, 9))
            page += ESC + b"&a%dR" % (row + 2) + ESC + b"&a45C" + ESC + b"(s1p0h24v4s4b24700T"
            page += bytes(rng.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-")
                          for _ in range(rng.randrange(6, 16)))
            page += ESC + b"&a%dR" % (row + 6) + ESC + b"&a5C" + ESC + b"(s1p0h24v4s4b24630T" + digits(13)
            page += ESC + b"&a%dR" % (row + 6) + ESC + b"&a45C" + ESC + b"(s1p0h24v5s5b24640T"
            page += digits(2 * rng.randrange(3, 8))
        return bytes(page + text_font + b"\x0c")

    write_pages(path, kilobytes, ESC + b"E" + ESC + b"&l26a0o6d3E", label_page, ESC + b"E")


def write_escp(path: str, kilobytes: int) -> None:
    """Epson ESC/P pages: text with attributes and moves, and bit images."""
    rng = random.Random(9)

    def escp_page() -> bytes:
        page = bytearray()
        for line in range(50):
            kind = line % 10
            if kind == 0:
                page += ESC + b"E"
            elif kind == 1:
                page += ESC + b"F" + ESC + b"4"
            elif kind == 2:
                page += ESC + b"5" + ESC + b"-1"
            elif kind == 3:
                page += ESC + b"-0" + ESC + b"W1"
            elif kind == 4:
                page += ESC + b"W0" + ESC + b"3" + bytes([rng.randrange(24, 40)])
            elif kind == 5:
                page += ESC + b"$" + bytes([rng.randrange(0, 200), 0])
            elif kind == 6:
                page += ESC + b"\\" + bytes([rng.randrange(0, 100), 0]) + ESC + b"J" + bytes([rng.randrange(10, 60)])
            elif kind == 7:
                columns = rng.randrange(100, 480)
                page += ESC + b"*\x03" + bytes([columns % 256, columns // 256])
                page += bytes(rng.randrange(256) for _ in range(columns)) + b"\r\n"
                continue
            elif kind == 8:
                columns = rng.randrange(60, 240)
                page += ESC + b"K" + bytes([columns % 256, columns // 256])
                page += bytes(rng.randrange(256) for _ in range(columns)) + b"\r\n"
                continue
            page += b" ".join(rng.choice(WORDS) for _ in range(rng.randrange(4, 10))) + b"\r\n"
        return bytes(page + b"\x0c")

    write_pages(path, kilobytes, ESC + b"@" + ESC + b"x1", escp_page)


def write_mixed(path: str, corpus: str, megabytes: int) -> None:
    """PCL 5 jobs with a PCL XL job between them, repeated to the size."""
    pcl = sorted(glob.glob(os.path.join(corpus, "*.pcl")))
    pxl = sorted(glob.glob(os.path.join(corpus, "*.pxl")))
    if not pcl or not pxl:
        raise SystemExit(f"{corpus} holds no PCL 5 or no PCL XL job for the mixed stream")
    half = len(pcl) // 2
    write_repeated(path, pcl[:half] + pxl[:1] + pcl[half:], megabytes)


def write_repeated(path: str, names, megabytes: int) -> None:
    """The files one after the other, the whole repeated to the size."""
    unit = b""
    for name in names:
        with open(name, "rb") as f:
            unit += f.read()
    target = megabytes * 1024 * 1024
    with open(path, "wb") as f:
        written = 0
        while written < target:
            f.write(unit)
            written += len(unit)


def write_pcl5(path: str, corpus: str, megabytes: int) -> None:
    pcl = sorted(glob.glob(os.path.join(corpus, "*.pcl")))
    if not pcl:
        raise SystemExit(f"{corpus} holds no PCL 5 job")
    write_repeated(path, pcl, megabytes)


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EMULATION_DATA = os.path.join(ROOT, "tests", "data", "emulations")


def write_epson(path: str, megabytes: int) -> None:
    epson = sorted(glob.glob(os.path.join(EMULATION_DATA, "epson*.prn")))
    if not epson:
        raise SystemExit(f"{EMULATION_DATA} holds no Epson job")
    write_repeated(path, epson, megabytes)


# The emulation jobs: per emulation, the files behind it (globs under the
# repository root), the
# configuration it runs with and the size it is repeated to. Seeds that need
# the barcode engine are left out, so the emulation's own cost is measured.
EMULATION_JOBS = {
    "escp": (["tests/data/emulations/epson*.prn", "fuzz/corpus/fuzz_conversion/qor_fuzz_epson/epsonc_tabs.prn"],
             "fuzz/config/qor_fuzz_epson.ini", 5),
    "prescribe": (["fuzz/corpus/fuzz_conversion/qor_fuzz_prescribe/blocks.prn", "fuzz/corpus/fuzz_conversion/qor_fuzz_prescribe/drawing.prn",
                   "fuzz/corpus/fuzz_conversion/qor_fuzz_prescribe/fonts.prn", "fuzz/corpus/fuzz_conversion/qor_fuzz_prescribe/graphics_fills.prn",
                   "fuzz/corpus/fuzz_conversion/qor_fuzz_prescribe/graphics_raster.prn", "fuzz/corpus/fuzz_conversion/qor_fuzz_prescribe/pcl_data.prn"],
                  "fuzz/config/qor_fuzz_prescribe.ini", 2),
    "philips": (["fuzz/corpus/fuzz_conversion/qor_fuzz_philips/commands.prn", "fuzz/corpus/fuzz_conversion/qor_fuzz_philips/foreign.prn"],
                "fuzz/config/qor_fuzz_philips.ini", 2),
    "vgl": (["fuzz/corpus/fuzz_conversion/qor_fuzz_vgl/commands.prn", "fuzz/corpus/fuzz_conversion/qor_fuzz_vgl/thousandths_fonts.prn"],
            "fuzz/config/qor_fuzz_vgl.ini", 2),
    "pgl": (["fuzz/corpus/fuzz_conversion/qor_fuzz_pgl/forms_logos.prn", "fuzz/corpus/fuzz_conversion/qor_fuzz_pgl/forms_many.prn",
             "fuzz/corpus/fuzz_conversion/qor_fuzz_pgl/text_lines_boxes.prn"], "fuzz/config/qor_fuzz_pgl.ini", 2),
    "ppds": (["tests/data/emulations/ibmpro*.prn", "fuzz/corpus/fuzz_conversion/qor_fuzz_ppds/escapes.prn", "fuzz/corpus/fuzz_conversion/qor_fuzz_ppds/graphics.prn",
              "fuzz/corpus/fuzz_conversion/qor_fuzz_ppds/text_controls.prn"], "fuzz/config/qor_fuzz_ppds.ini", 2),
}


def write_emulations(directory: str) -> None:
    """Each emulation's job (emu-NAME.prn) and its configuration (emu-NAME.ini)."""
    root = ROOT
    for name, (patterns, ini, megabytes) in EMULATION_JOBS.items():
        files = []
        for pattern in patterns:
            files += sorted(glob.glob(os.path.join(root, pattern)))
        if not files:
            raise SystemExit(f"no files for the {name} emulation job")
        write_repeated(os.path.join(directory, f"emu-{name}.prn"), files, megabytes)
        with open(os.path.join(root, ini), "rb") as src, open(os.path.join(directory, f"emu-{name}.ini"), "wb") as dst:
            dst.write(src.read())


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("directory")
    p.add_argument("--text-mb", type=int, default=100)
    p.add_argument("--raster-mb", type=int, default=400)
    p.add_argument("--ccitt-mb", type=int, default=20)
    p.add_argument("--uel-kb", type=int, default=8192)
    p.add_argument("--barcode-kb", type=int, default=2048)
    p.add_argument("--escp-kb", type=int, default=4096)
    p.add_argument("--corpus", help="directory of real jobs for the mixed stream (none: no mixed stream)")
    p.add_argument("--mixed-mb", type=int, default=100)
    p.add_argument("--pcl5-mb", type=int, default=100)
    p.add_argument("--epson-mb", type=int, default=100)
    p.add_argument("--only", help="comma-separated jobs to write (text, raster, ccitt, uels, barcode, escp, mixed, "
                                  "pcl5, epson, emulations); default all")
    a = p.parse_args()
    only = set(a.only.split(",")) if a.only else {"text", "raster", "ccitt", "uels", "barcode", "escp", "mixed",
                                                  "pcl5", "epson", "emulations"}
    os.makedirs(a.directory, exist_ok=True)
    if "text" in only:
        write_text(os.path.join(a.directory, "text.pcl"), a.text_mb)
    if "raster" in only:
        write_raster(os.path.join(a.directory, "raster.pcl"), a.raster_mb)
        write_raster(os.path.join(a.directory, "raster-small.pcl"), max(1, a.raster_mb // 4))
    if "ccitt" in only:
        write_ccitt(os.path.join(a.directory, "ccitt.pcl"), a.ccitt_mb)
    if "uels" in only:
        write_uels(os.path.join(a.directory, "uels.pcl"), a.uel_kb)
        write_uels(os.path.join(a.directory, "uels-small.pcl"), max(1, a.uel_kb // 4))
    if "barcode" in only:
        write_barcode(os.path.join(a.directory, "barcode.pcl"), a.barcode_kb)
    if "escp" in only:
        write_escp(os.path.join(a.directory, "escp.pcl"), a.escp_kb)
    if "mixed" in only and a.corpus:
        write_mixed(os.path.join(a.directory, "mixed.pcl"), a.corpus, a.mixed_mb)
    if "pcl5" in only and a.corpus:
        write_pcl5(os.path.join(a.directory, "pcl5.pcl"), a.corpus, a.pcl5_mb)
    if "epson" in only:
        write_epson(os.path.join(a.directory, "epson.prn"), a.epson_mb)
    if "emulations" in only:
        write_emulations(a.directory)


if __name__ == "__main__":
    main()
