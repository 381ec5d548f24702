#!/usr/bin/env bash
# Builds the fuzz targets and runs one or all of them, each with several
# workers, from its seeds (fuzz/corpus/fuzz_<name>/). New inputs collect in
# build-fuzz/corpus/fuzz_<name>/; the input of a crash, a hang, a leak or a
# broken promise lands in build-fuzz/findings/fuzz_<name>/.
#   fuzz/run.sh TARGET|all [libFuzzer options]
#   fuzz/run.sh fuzz_pcl_filter -max_total_time=600
#   QOR_FUZZ_WORKERS=2 fuzz/run.sh all -max_total_time=600   # one after another
# QOR_FUZZ_WORKERS (2) is the number of workers of a target. With "all" the
# targets run one after another. fuzz_same_job starts from the seeds of
# fuzz_conversion as well. QOR_FUZZ_ONLY=qor_fuzz_triggers (part of a
# configuration's name) runs fuzz_conversion and fuzz_same_job with that
# configuration alone.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build-fuzz"
workers="${QOR_FUZZ_WORKERS:-2}"
[ $# -ge 1 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
what="$1"; shift
"$here/build.sh" "$build" >/dev/null

# The longest input of a target: the jobs of fuzz_same_job cross the
# 4,096-byte blocks of the reader; a parser's input needs no more than a few
# of its commands. A whole job of fuzz_conversion is held to 2,048 bytes as
# well: it runs more inputs in the same time, and from its seeds (each sized
# for its configuration) reached more edges in a minute than at 8,192. The
# PCL filter's inputs stay at 1,024 bytes: the longer ones ran fewer inputs a
# second and reached no more (its seeds are cut to fit, README.md). So do the
# Epson and PGL readers': at 2,048 they ran a tenth to two fifths fewer
# inputs and reached no more edges; the fuzzer reads the first 1,024 bytes of
# their longer seeds, which reach all the edges the whole seeds reach when it
# starts.
max_len() {
  case "$1" in
    fuzz_same_job) echo 8192 ;;
    fuzz_pcl_filter|fuzz_epson_philips|fuzz_pgl) echo 1024 ;;
    *) echo 2048 ;;
  esac
}

# Seconds an input may take, counted on the clock, not the processor: a
# timeout ends the worker. A whole job may run thousands of positioned-text
# hits (each insert holding the search text again, up to the nesting bound),
# each reading its section, and a PRESCRIBE job nested macro calls up to their
# bound: both end, in a second or two of processor time, but took 10 to 60 s
# under the sanitizers on a shared machine with a load of 30.
time_limit() {
  case "$1" in
    fuzz_conversion|fuzz_same_job) echo 60 ;;
    *) echo 30 ;;
  esac
}

# The entropic scheduler (libFuzzer's default) weighs every input by its rarest
# features, at each run of an input: with the thousands of features a job
# reaches that bookkeeping took a quarter to two thirds of a worker's time.
# Without it half the targets ran one and a half to three times the inputs, at
# about the same coverage after 30 s (fuzz/README.md).
run_one() {
  local target="$1"; shift
  local corpus="$build/corpus/$target" findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  local seeds=("$here/corpus/$target")
  [ "$target" = fuzz_same_job ] && seeds+=("$here/corpus/fuzz_conversion")
  (cd "$findings" && "$build/$target" -timeout="$(time_limit "$target")" -rss_limit_mb=2048 -max_len="$(max_len "$target")" \
    -close_fd_mask=3 -reload=10 -entropic=0 -jobs="$workers" -workers="$workers" -artifact_prefix="$findings/" \
    -print_final_stats=1 "$@" "$corpus" "${seeds[@]}")
}

if [ "$what" = all ]; then
  for source in "$here"/fuzz_*.cpp; do
    run_one "$(basename "$source" .cpp)" "$@"
  done
else
  run_one "$what" "$@"
fi
