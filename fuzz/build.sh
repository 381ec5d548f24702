#!/usr/bin/env bash
# Builds the fuzz target fuzz_conversion with clang into build-fuzz/ (or the
# directory given). Needs clang (Debian: clang).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build-fuzz}"
jobs="${QOR_FUZZ_BUILD_JOBS:-2}"
if ! command -v clang++ >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q clang >&2
fi
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$jobs"
echo "$build/fuzz_conversion"
