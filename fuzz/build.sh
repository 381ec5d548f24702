#!/usr/bin/env bash
# Builds every fuzz target (fuzz/fuzz_<name>.cpp) with clang as
# OUTDIR/fuzz_<name>; OUTDIR is build-fuzz/ unless given. Needs clang
# (Debian: clang), which it installs when missing.
#   fuzz/build.sh [OUTDIR] [TARGET...]     # TARGET: fuzz_<name>, all when none
# QOR_FUZZ_BUILD_JOBS sets the parallel jobs of the build (2).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build-fuzz}"
shift || true
jobs="${QOR_FUZZ_BUILD_JOBS:-2}"
if ! command -v clang++ >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q clang >&2
fi
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
