#!/usr/bin/env bash
# Throughput of conversions, side by side with cat copying the same file to
# the same kind of destination, and the peak memory of each run.
#
#   bench/run_bench.sh [WORKDIR] [--text-mb N] [--raster-mb N] [--ccitt-mb N] [--uel-kb N] [--runs N]
#
# WORKDIR (default /tmp/qor-bench) receives the generated jobs and the outputs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="/tmp/qor-bench"
text_mb=100
raster_mb=400
ccitt_mb=20
uel_kb=8192
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --text-mb) text_mb="$2"; shift 2 ;;
    --raster-mb) raster_mb="$2"; shift 2 ;;
    --ccitt-mb) ccitt_mb="$2"; shift 2 ;;
    --uel-kb) uel_kb="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) work="$1"; shift ;;
  esac
done
mkdir -p "$work"

# The release build (./qor at the repository root builds it when needed).
"$root/qor" none none -V >/dev/null
qor="$root/build-release/qor"

jobs_missing=0
for job in text raster raster-small ccitt uels uels-small; do [ -s "$work/$job.pcl" ] || jobs_missing=1; done
if [ "$jobs_missing" = 1 ] || [ "${REGENERATE:-0}" = 1 ]; then
  echo "generating jobs in $work ..." >&2
  python3 "$here/make_jobs.py" "$work" --text-mb "$text_mb" --raster-mb "$raster_mb" --ccitt-mb "$ccitt_mb" --uel-kb "$uel_kb"
fi

# Raster rows rescaled to half their width and height.
printf '[GLOBAL]\nPCL_X_SCALING=50\nPCL_Y_SCALING=50\n' > "$work/scale50.ini"

. "$here/timing.sh"

rate() { awk -v m="$1" -v s="$2" 'BEGIN { print m / s }'; }

printf '%-14s %-14s %10s %10s %12s\n' job destination "qor MB/s" "cat MB/s" "qor peak MB"
# name, job file, configuration (- for none)
runs_list=(
  "text text -"
  "raster raster -"
  "raster-50% raster scale50.ini"
  "raster-50%/4 raster-small scale50.ini"
  "ccitt ccitt -"
  "uels uels -"
  "uels/4 uels-small -"
)
declare -A file_rate
for entry in "${runs_list[@]}"; do
  read -r name job ini <<<"$entry"
  in="$work/$job.pcl"
  config=()
  [ "$ini" != "-" ] && config=("-C$work/$ini")
  mb=$(awk -v b="$(stat -c %s "$in")" 'BEGIN { printf "%.1f", b / 1048576 }')
  cat "$in" > /dev/null  # into the page cache for both

  read -r qs qp < <(best "$qor" "$in" "$work/$job.out" "${config[@]}")
  read -r cs _ < <(best sh -c 'cat "$1" > "$2"' sh "$in" "$work/$job.cat")
  printf '%-14s %-14s %10.1f %10.1f %12.1f\n' "$name" "file" "$(rate "$mb" "$qs")" "$(rate "$mb" "$cs")" \
    "$(awk -v p="$qp" 'BEGIN { print p / 1024 }')"
  file_rate[$name]=$(rate "$mb" "$qs")
  [ "$name" = "raster" ] && raster_share=$(awk -v q="$qs" -v c="$cs" 'BEGIN { printf "%.2f", c / q }')

  read -r qs qp < <(best sh -c 'q=$1 i=$2 o=$3; shift 3; "$q" STDIN STDOUT "$@" < "$i" > "$o"' sh \
    "$qor" "$in" "$work/$job.out" "${config[@]}")
  read -r cs _ < <(best sh -c 'cat < "$1" > "$2"' sh "$in" "$work/$job.cat")
  printf '%-14s %-14s %10.1f %10.1f %12.1f\n' "$name" "stdin->stdout" "$(rate "$mb" "$qs")" "$(rate "$mb" "$cs")" \
    "$(awk -v p="$qp" 'BEGIN { print p / 1024 }')"
  rm -f "$work/$job.out" "$work/$job.cat"
done

# A conversion linear in its input keeps its MB/s at a quarter of the size.
awk -v big="${file_rate[raster-50%]}" -v small="${file_rate[raster-50%/4]}" 'BEGIN {
  printf "scaled raster: %.1f MB/s on the whole job, %.1f MB/s on a quarter of it (ratio %.2f)\n", big, small, big / small }'
awk -v big="${file_rate[uels]}" -v small="${file_rate[uels/4]}" 'BEGIN {
  printf "many UELs: %.1f MB/s on the whole job, %.1f MB/s on a quarter of it (ratio %.2f)\n", big, small, big / small }'
echo "plain raster job into a file: qor reaches $raster_share of cat's speed (target: at least 0.33)"
