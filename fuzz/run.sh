#!/usr/bin/env bash
# Runs the fuzz target over the seed corpus. New inputs collect in
# build-fuzz/corpus; crashes, hangs and leaks land in build-fuzz/findings.
# Arguments after the script go to libFuzzer, e.g.
#   fuzz/run.sh -max_total_time=1800 -jobs=2 -workers=2
# QOR_FUZZ_ONLY=qor_fuzz_triggers (part of a configuration's name) fuzzes with
# that configuration alone.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build-fuzz"
"$here/build.sh" "$build" >/dev/null
mkdir -p "$build/corpus" "$build/findings"
cd "$build"
exec ./fuzz_conversion -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$build/findings/" "$@" "$build/corpus" "$here/corpus"
