#!/usr/bin/env python3
"""Writes the sample PCL 5 jobs of examples/jobs/.

The jobs are committed, so running this is only needed after changing it:

    python3 examples/make_jobs.py          # rewrites examples/jobs/
    python3 examples/make_jobs.py DIR      # writes them into DIR instead

Every job is a few KB at most and is made byte for byte the same on each run.
"""

import os
import sys

ESC = b"\x1b"
UEL = ESC + b"%-12345X"
FF = b"\x0c"

HERE = os.path.dirname(os.path.abspath(__file__))
JOBS = os.path.join(HERE, "jobs")


def pjl_head(name):
    """UEL and PJL header as a Windows driver writes it."""
    return (UEL + b"@PJL JOB NAME=\"" + name + b"\"\r\n"
            + b"@PJL SET RESOLUTION=300\r\n"
            + b"@PJL ENTER LANGUAGE=PCL\r\n")


def pjl_tail(name):
    return UEL + b"@PJL EOJ NAME=\"" + name + b"\"\r\n" + UEL


def page_setup():
    """Reset, A4 portrait, 6 lines per inch, top margin 3 lines."""
    return ESC + b"E" + ESC + b"&l26a0o6d3E"


def courier():
    """Roman-8, fixed pitch 10 cpi, 12 point, upright, medium, Courier."""
    return ESC + b"(8U" + ESC + b"(s0p10h12v0s0b3T"


def line(row, text):
    """Moves to text row `row` (counted from the top margin) and writes text."""
    return ESC + b"&a" + str(row).encode() + b"R" + ESC + b"&a5C" + text


def raster_logo(width_bytes, rows):
    """A small raster block: a filled diamond, rows of `width_bytes` bytes,
    compressed with method 2 (TIFF packbits) as drivers send it."""
    out = ESC + b"*t300R" + ESC + b"*r" + str(width_bytes * 8).encode() + b"S" + ESC + b"*r1A" + ESC + b"*b2M"
    half = rows // 2
    for r in range(rows):
        # Half width of the diamond at this row, in pixels.
        d = (r if r < half else rows - 1 - r) * (width_bytes * 8 // 2) // half + 1
        centre = width_bytes * 4
        bits = [1 if abs(x - centre) < d else 0 for x in range(width_bytes * 8)]
        row = bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
        packed = packbits(row)
        out += ESC + b"*b" + str(len(packed)).encode() + b"W" + packed
    return out + ESC + b"*rB"


def packbits(row):
    """TIFF packbits (PCL raster method 2)."""
    out = b""
    i = 0
    while i < len(row):
        run = 1
        while i + run < len(row) and row[i + run] == row[i] and run < 128:
            run += 1
        if run >= 2:
            out += bytes([257 - run, row[i]])
            i += run
            continue
        lit = 1
        while i + lit < len(row) and lit < 128 and (i + lit + 1 >= len(row) or row[i + lit] != row[i + lit + 1]):
            lit += 1
        out += bytes([lit - 1]) + row[i:i + lit]
        i += lit
    return out


def hpgl2_frame():
    """A frame drawn with HP-GL/2: enter with the PCL cursor as anchor, one
    pen, a rectangle, back to PCL."""
    return (ESC + b"%1B" + b"IN;SP1;PW0.3;PU400,400;PD7600,400,7600,2000,400,2000,400,400;"
            + b"PU600,1200;LBqor example\x03;" + ESC + b"%0A")


def letter():
    """Four pages: text in Courier, a frame in HP-GL/2 on page 1, a raster
    logo on page 2, a bold line on page 3, a rule and a signature line on
    page 4."""
    body = page_setup() + courier()
    body += hpgl2_frame()
    body += line(6, b"Page 1 of 4: a letter in Courier 10 cpi.")
    body += line(8, b"The frame above is drawn in HP-GL/2.") + FF
    body += line(1, b"Page 2 of 4: a raster logo follows.")
    body += ESC + b"*p300x400Y" + raster_logo(8, 32)
    body += line(12, b"End of page 2.") + FF
    body += line(1, b"Page 3 of 4: ") + ESC + b"(s3B" + b"bold text" + ESC + b"(s0B" + b" and normal text." + FF
    body += line(1, b"Page 4 of 4: signed below.")
    # A rule 2 inches wide and 3 dots high, filled black, under the text.
    body += ESC + b"&a5R" + ESC + b"*c600a3b0P"
    body += line(6, b"Yours sincerely, qor") + FF
    body += ESC + b"E"
    return pjl_head(b"letter") + body + pjl_tail(b"letter")


def raster():
    """One page holding a raster image of 64 rows of 128 pixels, rows sent
    uncompressed (method 0): every row has black pixels."""
    body = page_setup() + courier() + line(1, b"Raster image, 128 x 64 pixels at 300 dpi:")
    body += ESC + b"*p300x300Y" + ESC + b"*t300R" + ESC + b"*r128S" + ESC + b"*r1A" + ESC + b"*b0M"
    for r in range(64):
        # A checkerboard of 8-pixel squares with a black left border.
        row = bytearray((0xFF if ((c + r // 8) % 2 == 0) else 0x00) for c in range(16))
        row[0] |= 0x80
        body += ESC + b"*b16W" + bytes(row)
    body += ESC + b"*rB" + FF + ESC + b"E"
    return pjl_head(b"raster") + body + pjl_tail(b"raster")


def umlauts():
    """Text written in the German 7-bit code of old host systems: the job
    switches the conversion table on with ESC ( s 88 Z and off again with
    ESC ) s 88 Z (88 is CC_ENABLEVALUE of examples/charconv-de.ini)."""
    body = page_setup() + courier()
    body += line(1, b"Before the table: Gr}~e aus M}nchen.")
    body += ESC + b"(s88Z"
    body += line(3, b"With the table:   Gr}~e aus M}nchen, [pfel und |l.")
    body += ESC + b")s88Z"
    body += line(5, b"After the table:  Gr}~e aus M}nchen.") + FF + ESC + b"E"
    return pjl_head(b"umlauts") + body + pjl_tail(b"umlauts")


def report():
    """A host report without PJL: two pages of fixed-pitch text, the second
    page not closed by a form feed (the host leaves that to the printer)."""
    body = page_setup() + courier()
    for n in range(1, 13):
        body += line(n, b"Order %04d   %3d pieces" % (1000 + n, n * 7))
    body += FF
    for n in range(13, 19):
        body += line(n - 12, b"Order %04d   %3d pieces" % (1000 + n, n * 7))
    return body


def statement():
    """A host statement without PJL: three pages of account lines, each
    closed by a form feed, so it prints on both sides of two sheets with the
    back of the second left blank."""
    body = page_setup() + courier()
    for page in range(1, 4):
        body += line(1, b"Statement, page %d of 3" % page)
        for n in range(1, 6):
            entry = (page - 1) * 5 + n
            body += line(2 + n, b"Entry %02d   %6.2f EUR" % (entry, entry * 12.5))
        body += FF
    return body


def label():
    """A shipping label as a host application prints it: the parcel number
    is text in a barcode typeface (Code 39, typeface 24670, bars 24 points
    high, narrow elements of 4 dots, no readable line), which qor replaces by
    the symbol's bars; the lines around it stay Courier text."""
    code39 = ESC + b"(s1p0h24v4s4b24670T"
    return (page_setup() + courier()
            + line(1, b"Parcel for: Example Ltd, 1 Harbour Road")
            + line(3, b"") + code39 + b"QOR-1234" + courier()
            + line(8, b"Parcel number QOR-1234") + FF)


def invoice():
    # A PRESCRIBE job as such a host sends it: the commands between !R! and
    # EXIT, in centimetres (UNIT C): a text, a box and a Code 128 barcode.
    return (b"!R! RES; UNIT C; MZP 2, 2; TEXT 'Invoice 4711'; MZP 2, 4; BOX 10, 3; "
            b"MZP 2, 9; BARC 24, N, 'QOR-4711'; PAGE; EXIT;")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else JOBS
    os.makedirs(out, exist_ok=True)
    for name, data in (("letter.pcl", letter()), ("raster.pcl", raster()), ("umlauts.pcl", umlauts()),
                       ("report.pcl", report()), ("statement.pcl", statement()),
                       ("label.pcl", label()), ("invoice.prn", invoice())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
