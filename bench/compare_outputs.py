#!/usr/bin/env python3
"""Converts the same jobs with two qor binaries and compares what they write.

A check for work on speed, which must leave every output byte as it was:

    bench/compare_outputs.py BASE NEW [--corpus DIR] [--stdin] [--env NAME=VALUE ...] [JOB ...]

run from the repository root. Every seed under fuzz/corpus/fuzz_conversion/ (and every job in
--corpus) is converted without -C and with each fuzz/config/qor_fuzz*.ini, every job
in examples/jobs/ without -C and with each examples/*.ini, and each JOB given
without -C (JOB@INI: with -C INI). Each run has a working directory of its
own. The output file and the exit code must be the same; the time of
conversion that the default job frame writes, the time that a job's date
variables write, and the folder of the binary that a few jobs name, are
masked. Both binaries are run from copies in folders whose names have the
same length: a job that writes the folder lays out what follows by its length.
A run whose outputs differ is run again with BASE: when BASE does not give
its own output again the run is counted as not deterministic. With --stdin
every job reaches qor through a pipe on its standard input (input name
STDIN) instead of by its file name; each --env setting is put in the
environment of both binaries (QOR_HELD_MEMORY=0 sends every held job but its
first block to the held job's temporary file).
"""
import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile


# The repository's own jobs and configurations, wherever the script is run from.
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def runs(corpus, jobs):
    fuzz_inis = sorted(glob.glob(os.path.join(ROOT, 'fuzz/config/qor_fuzz*.ini')))
    example_inis = sorted(glob.glob(os.path.join(ROOT, 'examples/*.ini')))
    seeds = sorted(p for p in glob.glob(os.path.join(ROOT, 'fuzz/corpus/fuzz_conversion/**/*'), recursive=True)
                   if os.path.isfile(p))
    if corpus:
        seeds += sorted(p for p in glob.glob(os.path.join(corpus, '*'))
                        if os.path.isfile(p) and not p.endswith('.md'))
    for seed in seeds:
        yield seed, None
        for ini in fuzz_inis:
            yield seed, ini
    for job in sorted(glob.glob(os.path.join(ROOT, 'examples/jobs/*'))):
        yield job, None
        for ini in example_inis:
            yield job, ini
    for job in jobs:
        job, _, ini = job.partition('@')
        yield job, ini or None


def convert(binary, job, ini, stdin=False, env=None):
    work = tempfile.mkdtemp(prefix='qor-compare-')
    os.makedirs(os.path.join(work, 'archive'))
    out = os.path.join(work, 'out.pcl')
    args = [binary, 'STDIN' if stdin else job, out] + (['-C' + ini] if ini else []) + ['-D' + work + '/']
    data_in = None
    if stdin:
        with open(job, 'rb') as f:
            data_in = f.read()
    environment = dict(os.environ, **(env or {}))
    try:
        code = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment,
                              input=data_in, stdin=None if stdin else subprocess.DEVNULL, timeout=300).returncode
    except subprocess.TimeoutExpired:
        code = 'timeout'
    data = None
    if os.path.exists(out):
        with open(out, 'rb') as f:
            data = f.read()
        data = re.sub(rb'"at \d{14}"', b'"at T"', data)
        # The time as a job's date variables write it ("Mon Dec 14 03:07:09 2026").
        data = re.sub(rb'[A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d \d{4}', b'<TIME>', data)
        for folder in {os.path.dirname(os.path.abspath(binary)), os.path.dirname(binary)}:
            if folder:
                data = data.replace(folder.encode() + b'/', b'<BIN>/')
    shutil.rmtree(work, ignore_errors=True)
    return code, data


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('base')
    parser.add_argument('new')
    parser.add_argument('jobs', nargs='*')
    parser.add_argument('--corpus', help='a folder of real jobs converted like the fuzz seeds')
    parser.add_argument('--jobs', type=int, default=4, dest='workers')
    parser.add_argument('--stdin', action='store_true', help='jobs through a pipe on standard input')
    parser.add_argument('--env', action='append', default=[], help='NAME=VALUE for both binaries')
    a = parser.parse_intermixed_args()
    env = dict(e.split('=', 1) for e in a.env)
    copies = []
    for name in ('base', 'new'):
        folder = tempfile.mkdtemp(prefix='qor-bin-')
        copies.append(folder)
        setattr(a, name, shutil.copy2(getattr(a, name), os.path.join(folder, 'qor')))

    def compare(run):
        job, ini = run
        first = convert(a.base, job, ini, a.stdin, env)
        if first == convert(a.new, job, ini, a.stdin, env):
            return run, 'same'
        return run, 'DIFFERENT' if convert(a.base, job, ini, a.stdin, env) == first else 'not deterministic'

    counts = {'same': 0, 'DIFFERENT': 0, 'not deterministic': 0}
    try:
        with concurrent.futures.ThreadPoolExecutor(a.workers) as pool:
            for (job, ini), verdict in pool.map(compare, list(runs(a.corpus, a.jobs))):
                counts[verdict] += 1
                if verdict != 'same':
                    print(f'{verdict}: {job} {ini or "(no -C)"}', flush=True)
    finally:
        for folder in copies:
            shutil.rmtree(folder, ignore_errors=True)
    print(f'{sum(counts.values())} runs:', ', '.join(f'{n} {v}' for v, n in counts.items()))
    return 1 if counts['DIFFERENT'] else 0


if __name__ == '__main__':
    sys.exit(main())
