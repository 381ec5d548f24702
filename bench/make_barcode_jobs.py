#!/usr/bin/env python3
"""Barcode jobs of one symbology each, for bench/run_barcode_bench.sh.

For every family it writes, into the work directory:
  bc-FAMILY.pcl       a PCL job of N symbols: position, the barcode font
                      selection, the data, back to a text font; a form feed
                      every 20 symbols;
  bc-FAMILY-text.pcl  the same job with the data in the text font, so that
                      the difference is what drawing the symbols costs;
  bc-FAMILY.txt       the same data, one symbol a line, for zint's batch mode;
  bc-FAMILY.zint      the zint options that make the same symbols.

bench/make_barcode_jobs.py DIR [--symbols N]
"""
import argparse
import os
import random

ESC = b"\x1b"
TEXT_FONT = ESC + b"(8U" + ESC + b"(s0p10h12v0s0b3T"
PER_PAGE = 20


def ean13(rng: random.Random) -> bytes:
    digits = [rng.randrange(10) for _ in range(12)]
    total = sum(d * (3 if i % 2 else 1) for i, d in enumerate(digits))
    return bytes(b"0123456789"[d] for d in digits + [(10 - total % 10) % 10])


def text(rng: random.Random, low: int, high: int,
         alphabet: bytes = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -.") -> bytes:
    return bytes(rng.choice(alphabet) for _ in range(rng.randrange(low, high + 1)))


# MaxiCode mode 3: postal code, country and service class, then the message
# with its header (qor upper-cases the text, so the data is upper case).
MAXI_PRIMARY = b"B1050,056,999,"
MAXI_HEADER = b"[)>\x1e01\x1d96"
UPPER = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -."


# family: (font selection, data for one symbol, data as zint reads it, zint options)
FAMILIES = {
    "code128": (ESC + b"(s1p0h24v4s4b24700T", lambda r: text(r, 6, 15), None, "-b 20"),
    # zint takes the 12 digits and adds the same check digit.
    "ean13": (ESC + b"(s1p0h24v4s4b24630T", ean13, lambda d: d[:12], "-b 13"),
    "pdf417": (ESC + b"(s0p0h10v24850T", lambda r: text(r, 40, 80), None, "-b 55"),
    # level 2 (M), module size 6.
    "qr": (ESC + b"(s0p0h10v6b24861T", lambda r: text(r, 40, 80), None, "-b 58 --secure=2"),
    "datamatrix": (ESC + b"(s0p0h10v6b24820T", lambda r: text(r, 40, 80), None, "-b 71"),
    "maxicode": (ESC + b"(s0p0h10v24800T", lambda r: b"X,Y,3," + MAXI_PRIMARY + MAXI_HEADER + text(r, 20, 40, UPPER),
                 lambda d: d[len(b"X,Y,3,") + len(MAXI_PRIMARY):],
                 '-b 57 --mode=3 --primary="B1050 056999"'),
}


def write_family(directory: str, name: str, symbols: int) -> None:
    selection, make, for_zint, options = FAMILIES[name]
    rng = random.Random(name)
    job = bytearray(ESC + b"E" + ESC + b"&l26a0o6d3E")
    plain = bytearray(job)
    lines = []
    for n in range(symbols):
        data = make(rng)
        place = TEXT_FONT + ESC + b"&a%dR" % (4 + (n % PER_PAGE) * 3) + ESC + b"&a5C"
        job += place + selection + data
        plain += place + data
        lines.append(for_zint(data) if for_zint else data)
        if n % PER_PAGE == PER_PAGE - 1:
            job += TEXT_FONT + b"\x0c"
            plain += TEXT_FONT + b"\x0c"
    job += TEXT_FONT + b"\x0c" + ESC + b"E"
    plain += TEXT_FONT + b"\x0c" + ESC + b"E"
    base = os.path.join(directory, "bc-" + name)
    with open(base + ".pcl", "wb") as f:
        f.write(job)
    with open(base + "-text.pcl", "wb") as f:
        f.write(plain)
    with open(base + ".txt", "wb") as f:
        f.write(b"\n".join(lines) + b"\n")
    with open(base + ".zint", "w") as f:
        f.write(options + "\n")


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("directory")
    p.add_argument("--symbols", type=int, default=2000)
    p.add_argument("--only", help="comma-separated families (default: all)")
    a = p.parse_args()
    os.makedirs(a.directory, exist_ok=True)
    for name in (a.only.split(",") if a.only else FAMILIES):
        write_family(a.directory, name, a.symbols)


if __name__ == "__main__":
    main()
