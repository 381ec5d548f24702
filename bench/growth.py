#!/usr/bin/env python3
"""Work that must grow with the job, counted in instructions.

    bench/growth.py [--qor PATH] [--scale F] [--work DIR] [--macro-timeout SECONDS] [--memory-sizes N,N]

Runs each shape of job at three sizes under callgrind (valgrind's instruction
counter: the same binary gives the same count whatever the machine's load)
and prints the instructions per unit of the job and how that figure moves
from one size to the next. Work that grows with the job keeps the figure
about level (a ratio near 1.0); work that grows with its square doubles it
when the size doubles. Then the PRESCRIBE job of nine levels of eight macro
calls runs natively, timed: its expansion must stop at the job's bound.

The shapes: the command language's R copy mode repeating one page n times,
and repeating each of n pages twice; n PGL form definitions; PRESCRIBE
macros nested d deep, eight calls a level; n PRESCRIBE FRPO settings of
distinct names in one job, and n PRESCRIBE macro definitions (MCRO), each
with the synced writes of the run counted by strace, when it is installed. Then the R copy mode repeating one
page n times runs natively at the --memory-sizes (500000,2000000 by
default), with its output's size and its peak memory, which must not grow
with n. QOR names the binary (default: ./qor's release build); --scale
multiplies the sizes.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def r_one_page(n):
    return b"\x1bE<<R%d;>>Hi\x0c" % n, None


def r_pages(n):
    return b"\x1bE<<R2;>>" + b"page\x0c" * n, None


def pgl_forms(n):
    job = b"".join(b"^CREATE;F%d;66\nSTOP\nEND\n" % i for i in range(n))
    return job + b"^EXECUTE;F1\n^NORMAL\nhello\n\x0c", "[GLOBAL]\nPRINTRONIXEMULATION_PGL=ON\n"


def prescribe_macros(levels):
    job = "!R! MCRO A0; TEXT 'x'; ENDM;"
    for level in range(1, levels + 1):
        job += " MCRO A%d;" % level + (" CALL A%d;" % (level - 1)) * 8 + " ENDM;"
    job += " CALL A%d; EXIT;after\x0c" % levels
    return job.encode(), "[GLOBAL]\nPRESCRIBE=ON\n"


def frpo_settings(n):
    names = []
    alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    for i in range(n):
        names.append("WXYZ"[i // 1296 % 4] + alphabet[i // 36 % 36] + alphabet[i % 36])
    job = "!R! " + " ".join("FRPO %s,%d;" % (name, i) for i, name in enumerate(names)) + " EXIT;after\x0c"
    return job.encode(), "[GLOBAL]\nPRESCRIBE=ON\n"


def macro_definitions(n):
    # Four-character names, as a macro's name is cut to four: each its own file.
    job = "!R! " + " ".join("MCRO M%03d; TEXT 'x'; ENDM;" % i for i in range(n)) + " EXIT;after\x0c"
    return job.encode(), "[GLOBAL]\nPRESCRIBE=ON\n"


def macro_calls(levels):
    return sum(8 ** k for k in range(levels + 1))


SHAPES = [
    # name, job maker, sizes, what a unit is, units of a size
    ("R n, one page", r_one_page, [5000, 10000, 20000], "replay", lambda n: n),
    ("R2, n pages", r_pages, [2000, 4000, 8000], "page", lambda n: n),
    ("PGL, n forms", pgl_forms, [10000, 20000, 40000], "form", lambda n: n),
    ("PRESCRIBE, d levels of 8 calls", prescribe_macros, [3, 4, 5], "call", macro_calls),
    ("FRPO, n settings", frpo_settings, [500, 1000, 2000], "setting", lambda n: n),
    ("MCRO, n definitions", macro_definitions, [250, 500, 1000], "macro", lambda n: n),
]


# The shapes whose synced writes are counted: at most one per job.
SYNCED = (frpo_settings, macro_definitions)


def write_job(work, job, ini):
    path = os.path.join(work, "job.prn")
    with open(path, "wb") as f:
        f.write(job)
    args = [path, os.path.join(work, "out.prn")]
    if ini is not None:
        ini_path = os.path.join(work, "qor.ini")
        with open(ini_path, "w") as f:
            f.write(ini)
        args.append("-C" + ini_path)
    return args


def clear_settings(work):
    for name in ("frpofile.var", "frpofile.var.lock"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))


def synced_writes(qor, job, ini, work):
    """fsync calls of the run (strace), or None without strace."""
    if shutil.which("strace") is None:
        return None
    clear_settings(work)
    r = subprocess.run(["strace", "-f", "-c", "-e", "trace=fsync,fdatasync", qor] + write_job(work, job, ini),
                       cwd=work, capture_output=True, text=True)
    calls = 0
    for line in r.stderr.splitlines():
        fields = line.split()
        if len(fields) >= 5 and fields[-1] in ("fsync", "fdatasync"):
            calls += int(fields[3])
    return calls


def peak_memory(qor, n, work):
    """Output bytes and peak resident memory (KB) of R n on one page, natively."""
    args = write_job(work, r_one_page(n)[0], None)
    r = subprocess.run(["/usr/bin/time", "-f", "%M", qor] + args, cwd=work, capture_output=True, text=True)
    peak = int(r.stderr.strip().splitlines()[-1])
    return os.path.getsize(os.path.join(work, "out.prn")), peak


def instructions(qor, job, ini, work):
    clear_settings(work)
    args = [qor] + write_job(work, job, ini)
    r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + args,
                       cwd=work, capture_output=True, text=True)
    m = re.search(r"Collected : (\d+)", r.stderr)
    if not m:
        sys.exit("callgrind gave no count:\n" + r.stderr[-2000:])
    return int(m.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qor", default=os.environ.get("QOR", ""))
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--work", default="")
    parser.add_argument("--macro-timeout", type=float, default=120.0)
    parser.add_argument("--memory-sizes", default="500000,2000000")
    a = parser.parse_args()
    qor = a.qor
    if not qor:
        subprocess.run([os.path.join(ROOT, "qor"), "none", "none", "-V"], stdout=subprocess.DEVNULL, check=True)
        qor = os.path.join(ROOT, "build-release", "qor")
    qor = os.path.abspath(qor)
    work = os.path.abspath(a.work) if a.work else tempfile.mkdtemp(prefix="qor-growth-")
    os.makedirs(work, exist_ok=True)
    print("binary %s, work %s" % (qor, work))
    print("%-32s %8s %14s %14s %7s" % ("shape", "size", "instructions", "per unit", "ratio"))
    for name, make, sizes, unit, units in SHAPES:
        before = None
        for size in sizes:
            n = size if make is prescribe_macros else max(1, int(size * a.scale))
            job, ini = make(n)
            count = instructions(qor, job, ini, work)
            per = count / units(n)
            ratio = "" if before is None else "%.2f" % (per / before)
            writes = synced_writes(qor, job, ini, work) if make in SYNCED else None
            print("%-32s %8d %14d %12.0f/%s %7s%s" % (name, n, count, per, unit[0], ratio,
                                                     "" if writes is None else "   %d synced writes" % writes))
            before = per
    for n in (int(size) for size in a.memory_sizes.split(",") if size):
        size, peak = peak_memory(qor, n, work)
        print("R %d, one page, natively: output %d bytes, peak memory %.1f MB" % (n, size, peak / 1024.0))
    # The bound of a job's macro expansion: nine levels would make 19 million calls.
    job, ini = prescribe_macros(8)
    for name, data in (("job.prn", job), ("qor.ini", ini.encode())):
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    start = time.monotonic()
    try:
        r = subprocess.run([qor, "job.prn", "out.prn", "-Cqor.ini", "-D" + work + "/"], cwd=work,
                           timeout=a.macro_timeout)
        code = r.returncode
    except subprocess.TimeoutExpired:
        code = None
    took = time.monotonic() - start
    if code is None:
        print("PRESCRIBE, 9 levels of 8 calls (%d bytes): still expanding after %.0f s, stopped" % (len(job), took))
        return
    log = open(os.path.join(work, "log_file.txt"), errors="replace").read() if os.path.exists(
        os.path.join(work, "log_file.txt")) else ""
    stop = re.search(r"macro expansion stopped after (\d+) calls and (\d+) bytes", log)
    print("PRESCRIBE, 9 levels of 8 calls (%d bytes): exit %d after %.1f s, %s" %
          (len(job), code, took,
           "stopped after %s calls, %s bytes" % stop.groups() if stop else "no stop logged"))


if __name__ == "__main__":
    main()
