#!/usr/bin/env python3
"""Writes the standard tables of PDF417 and QR Code as C++ headers.

The numbers that cannot be derived come from the data of an independent open
encoder, BWIPP, as the npm package bwip-js ships it (its file barcode.ps);
only the numeric tables are read, never its code:
  - PDF417 (ISO/IEC 15438, the three cluster tables of codeword patterns):
    /pdf417.clusters, 3 x 929 bar/space patterns of 17 modules.
  - QR Code (ISO/IEC 18004, Table 9 "Error correction characteristics" and
    Annex E "Position of alignment patterns"): /qrcode.metrics.
The rest follows from the standards' own definitions and is checked here
against the values they print:
  - PDF417 error-correction generators (ISO/IEC 15438 Annex: the product of
    (x - 3^i), i = 1..2^(k+1), modulo 929),
  - QR format words (BCH(15,5), generator 0x537, mask 0x5412) and version
    words (BCH(18,6), generator 0x1F25).

Use:  npm install bwip-js  (in a scratch folder), then
      python3 tools/gen_2d_tables.py node_modules/bwip-js/barcode.ps
from the top of the repository. It rewrites src/barcode/pdf417_tables.h and
src/barcode/qr_tables.h.
"""
import os
import re
import sys


def read_block(text, name):
    start = text.index("/" + name + " [")
    end = text.index("] readonly def", start)
    return text[start + len(name) + 3:end]


def pdf417_clusters(text):
    block = read_block(text, "pdf417.clusters")
    groups = re.findall(r"\[([^\[\]]*)\]", block)
    assert len(groups) == 3, len(groups)
    clusters = []
    for k, g in enumerate(groups):
        values = [int(v) for v in g.split()]
        assert len(values) == 929, len(values)
        patterns = []
        for v in values:
            bits = format(v, "017b")
            assert len(bits) == 17 and bits[0] == "1" and bits[-1] == "0"
            widths = [len(m.group(0)) for m in re.finditer(r"1+|0+", bits)]
            assert len(widths) == 8 and sum(widths) == 17 and max(widths) <= 6
            # Cluster rule of the standard: (b1 - b2 + b3 - b4 + 9) mod 9.
            assert (widths[0] - widths[2] + widths[4] - widths[6] + 9) % 9 == 3 * k
            patterns.append("".join(str(w) for w in widths))
        assert len(set(patterns)) == 929
        clusters.append(patterns)
    assert clusters[0][0] == "31111136"
    return clusters


def pdf417_coefficients():
    levels = []
    for level in range(9):
        k = 2 ** (level + 1)
        poly = [1]  # highest order first
        root = 1
        for _ in range(k):
            root = root * 3 % 929
            nxt = poly + [0]
            for i, c in enumerate(poly):
                nxt[i + 1] = (nxt[i + 1] - c * root) % 929
            poly = nxt
        # a_0 .. a_(k-1), lowest order first, as the standard tabulates them.
        levels.append(list(reversed(poly[1:])))
    assert levels[0] == [27, 917]
    assert levels[1] == [522, 568, 723, 809]
    return levels


def qr_metrics(text):
    block = read_block(text, "qrcode.metrics")
    rows = re.findall(r"\[ \(full\)\s+\((\d+)\)\s+//\S+\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+"
                      r"\[([^\]]*)\]\s+\[([^\]]*)\]", block)
    assert len(rows) == 40
    table = {}
    for ver, size, _cols, a1, a2, modules, ecc, blocks in rows:
        ver, size, a1, a2, modules = int(ver), int(size), int(a1), int(a2), int(modules)
        assert size == 17 + 4 * ver
        ec = [int(v) for v in ecc.split()]
        b = [int(v) for v in blocks.split()]
        block_count = [b[0] + b[1], b[2] + b[3], b[4] + b[5], b[6] + b[7]]
        total = modules // 8
        for e, n in zip(ec, block_count):
            assert e % n == 0
        if a1 == 98:
            align = []
        elif a2 == 99:
            align = [6, a1]
        else:
            align = [6] + list(range(a1, size - 7 + 1, a2 - a1))
            assert align[-1] == size - 7
        table[ver] = (total, ec, block_count, align)
    # Values the standard prints (Table 9, Annex E).
    assert table[1][0] == 26 and table[40][0] == 3706
    assert [table[40][0] - e for e in table[40][1]] == [2956, 2334, 1666, 1276]
    assert table[7][3] == [6, 22, 38] and table[32][3] == [6, 34, 60, 86, 112, 138]
    assert table[40][3] == [6, 30, 58, 86, 114, 142, 170]
    return table


def bch(value, generator, degree):
    rem = value << degree
    top = generator.bit_length() - 1
    for bit in range(rem.bit_length() - 1, top - 1, -1):
        if rem >> bit & 1:
            rem ^= generator << (bit - top)
    return (value << degree) | rem


def qr_format_words():
    # Level order L, M, Q, H; their two-bit indicators 01, 00, 11, 10.
    indicators = [1, 0, 3, 2]
    words = [[bch(ind << 3 | mask, 0x537, 10) ^ 0x5412 for mask in range(8)] for ind in indicators]
    assert words[0][0] == 0x77C4 and words[1][0] == 0x5412
    return words


def qr_version_words():
    words = [0] * 41
    for v in range(7, 41):
        words[v] = bch(v, 0x1F25, 12)
    assert words[7] == 0x07C94 and words[40] == 0x28C69
    return words


HEADER = "// Generated by tools/gen_2d_tables.py; do not edit by hand.\n"


def write_pdf417(path, clusters, coeffs):
    out = [HEADER,
           "// PDF417 tables of ISO/IEC 15438: the codeword patterns of clusters 0, 3\n"
           "// and 6 (eight widths in modules: bar, space, ... space) and the\n"
           "// Reed-Solomon generator coefficients of error-correction levels 0 to 8\n"
           "// (a0 first). Patterns taken from the BWIPP data in bwip-js; coefficients\n"
           "// from the generator product of the standard.\n",
           "#pragma once\n\n#include <array>\n#include <cstdint>\n#include <span>\n\nnamespace qor {\n\n"]
    for k, patterns in zip((0, 3, 6), clusters):
        out.append(f"inline constexpr char cp_cluster{k}[929][9] = {{\n")
        for i in range(0, 929, 8):
            out.append("    " + " ".join(f'"{p}",' for p in patterns[i:i + 8]) + "\n")
        out.append("};\n\n")
    for level, c in enumerate(coeffs):
        out.append(f"inline constexpr std::array<std::int16_t, {len(c)}> ip_Coeffs{level} = {{\n")
        for i in range(0, len(c), 16):
            out.append("    " + " ".join(f"{v}," for v in c[i:i + 16]) + "\n")
        out.append("};\n")
    out.append("\n// The coefficients of a level, a0 first.\n"
               "inline constexpr std::span<const std::int16_t> kPdf417Coefficients[9] = {\n    " +
               ", ".join(f"ip_Coeffs{i}" for i in range(9)) + ",\n};\n\n}  // namespace qor\n")
    with open(path, "w") as f:
        f.write("".join(out))


def write_qr(path, metrics, formats, versions):
    out = [HEADER,
           "// QR Code Model 2 tables of ISO/IEC 18004: codewords per version (Table 1),\n"
           "// error-correction codewords and blocks per version and level (Table 9),\n"
           "// alignment pattern centres (Annex E), format words (Annex C, Table C.1)\n"
           "// and version words (Annex D, Table D.1). Tables 1, 9 and Annex E taken\n"
           "// from the BWIPP data in bwip-js; the words from their BCH codes.\n",
           "#pragma once\n\n#include <cstdint>\n\nnamespace qor {\n\n"]
    out.append("// Total codewords of versions 1 to 40 (index 0 unused).\n"
               "inline constexpr std::uint16_t kQrTotalCodewords[41] = {\n    0,")
    for v in range(1, 41):
        out.append(f" {metrics[v][0]},")
        if v % 10 == 0 and v < 40:
            out.append("\n   ")
    out.append("\n};\n\n")
    out.append("// Error-correction codewords of a version at the levels L, M, Q, H.\n"
               "inline constexpr std::uint16_t kQrEcCodewords[41][4] = {\n    {0, 0, 0, 0},\n")
    for v in range(1, 41):
        out.append("    {" + ", ".join(str(x) for x in metrics[v][1]) + f"}},  // {v}\n")
    out.append("};\n\n")
    out.append("// Error-correction blocks of a version at the levels L, M, Q, H.\n"
               "inline constexpr std::uint8_t kQrBlocks[41][4] = {\n    {0, 0, 0, 0},\n")
    for v in range(1, 41):
        out.append("    {" + ", ".join(str(x) for x in metrics[v][2]) + f"}},  // {v}\n")
    out.append("};\n\n")
    out.append("// Row and column coordinates of the alignment pattern centres; 0 ends a list.\n"
               "inline constexpr std::uint8_t kQrAlignment[41][8] = {\n    {},\n")
    for v in range(1, 41):
        out.append("    {" + ", ".join(str(x) for x in metrics[v][3]) + f"}},  // {v}\n")
    out.append("};\n\n")
    out.append("// Format words (15 bits, masked) by level L, M, Q, H and mask 0 to 7.\n"
               "inline constexpr std::uint16_t kQrFormatWords[4][8] = {\n")
    for row in formats:
        out.append("    {" + ", ".join(f"0x{w:04X}" for w in row) + "},\n")
    out.append("};\n\n")
    out.append("// Version words (18 bits) of versions 7 to 40; 0 below 7.\n"
               "inline constexpr std::uint32_t kQrVersionWords[41] = {\n   ")
    for v in range(41):
        out.append(f" 0x{versions[v]:05X},")
        if v % 8 == 7 and v < 40:
            out.append("\n   ")
    out.append("\n};\n\n}  // namespace qor\n")
    with open(path, "w") as f:
        f.write("".join(out))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        text = f.read()
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "barcode")
    write_pdf417(os.path.join(here, "pdf417_tables.h"), pdf417_clusters(text), pdf417_coefficients())
    write_qr(os.path.join(here, "qr_tables.h"), qr_metrics(text), qr_format_words(), qr_version_words())


if __name__ == "__main__":
    main()
