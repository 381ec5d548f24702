#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v python3 >/dev/null || need+=(python3)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
/usr/bin/python3 -c 'import dbfread' 2>/dev/null || need+=(python3-dbfread)
# tiffcp codes the CCITT Group 4 strips the decoder tests read back.
command -v tiffcp >/dev/null || need+=(libtiff-tools)
# Independent barcode readers and a PostScript renderer read back the symbols
# that the barcode tests draw.
command -v ZXingReader >/dev/null || need+=(zxing-cpp-tools)
command -v zbarimg >/dev/null || need+=(zbar-tools)
command -v gs >/dev/null || need+=(ghostscript)
# zint's module dump is the reference for the symbologies no reader here reads.
command -v zint >/dev/null || need+=(zint)
command -v dmtxread >/dev/null || need+=(dmtx-utils)
# hp2xx plots the HP-GL/2 that the PRESCRIBE drawing tests make.
command -v hp2xx >/dev/null || need+=(hp2xx)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}" >&2
fi

# A German locale lets the number-reading tests prove that the machine's
# locale never changes how numbers are read; they skip without it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if [ ! -f /etc/locale.gen ]; then
    $sudo apt-get update -q >&2 || true
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q locales >&2 || true
  fi
  if [ -f /etc/locale.gen ]; then
    $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen || true
    $sudo locale-gen >&2 || true
  fi
fi

jobs="$(nproc)"
build="$here/build-asan"
# Line tables are all a sanitizer's report needs; full debug information
# only makes the build slower.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DCMAKE_CXX_FLAGS="-O1" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1"
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
# Most tests wait on processes they start: run more of them than there are cores.
# A test that loops or writes without end fails instead of hanging the run or
# filling the disk.
ulimit -f 4194304
ctest --output-on-failure --timeout 600 -j "$((jobs * 2))"
