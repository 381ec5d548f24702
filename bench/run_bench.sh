#!/usr/bin/env bash
# Throughput of conversions, side by side with cat and dd copying the same
# file to the same kind of destination, and the peak memory of each run.
#
#   bench/run_bench.sh [WORKDIR] [--text-mb N] [--raster-mb N] [--ccitt-mb N] [--uel-kb N] [--mixed-mb N] [--runs N]
#
# WORKDIR (default /tmp/qor-bench) receives the generated jobs and the outputs.
# QOR names another binary to measure instead of ./qor's release build.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="/tmp/qor-bench"
text_mb=100
raster_mb=400
ccitt_mb=20
uel_kb=8192
mixed_mb=100
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --text-mb) text_mb="$2"; shift 2 ;;
    --raster-mb) raster_mb="$2"; shift 2 ;;
    --ccitt-mb) ccitt_mb="$2"; shift 2 ;;
    --uel-kb) uel_kb="$2"; shift 2 ;;
    --mixed-mb) mixed_mb="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) work="$1"; shift ;;
  esac
done
mkdir -p "$work"

# The release build (./qor at the repository root builds it when needed).
if [ -z "${QOR:-}" ]; then "$root/qor" none none -V >/dev/null; fi
qor="${QOR:-$root/build-release/qor}"

jobs_missing=0
for job in text raster raster-small ccitt uels uels-small; do [ -s "$work/$job.pcl" ] || jobs_missing=1; done
if [ "$jobs_missing" = 1 ] || [ "${REGENERATE:-0}" = 1 ]; then
  echo "generating jobs in $work ..." >&2
  python3 "$here/make_jobs.py" "$work" --text-mb "$text_mb" --raster-mb "$raster_mb" --ccitt-mb "$ccitt_mb" \
    --uel-kb "$uel_kb" --only text,raster,ccitt,uels
fi
# The real jobs the tests read, a PCL XL job among them.
corpus="$root/tests/data/corpus"
mixed=0
if [ -d "$corpus" ]; then
  mixed=1
  if [ ! -s "$work/mixed.pcl" ] || [ "${REGENERATE:-0}" = 1 ]; then
    python3 "$here/make_jobs.py" "$work" --corpus "$corpus" --mixed-mb "$mixed_mb" --only mixed
  fi
else
  echo "no corpus at $corpus: the mixed stream is left out" >&2
fi

# Raster rows rescaled to half their width and height.
printf '[GLOBAL]\nPCL_X_SCALING=50\nPCL_Y_SCALING=50\n' > "$work/scale50.ini"

. "$here/timing.sh"

rate() { awk -v m="$1" -v s="$2" 'BEGIN { print m / s }'; }
# The share of the copy's speed that qor reaches (seconds of the copy over seconds of qor).
share() { awk -v q="$1" -v c="$2" 'BEGIN { printf "%.2f", c / q }'; }

printf '%-14s %-14s %9s %9s %9s %7s %7s %8s\n' job destination "qor MB/s" "cat MB/s" "dd MB/s" "of cat" "of dd" "peak MB"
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
[ "$mixed" = 1 ] && runs_list+=("mixed mixed -")
declare -A file_rate
declare -A cat_share
declare -A dd_share
for entry in "${runs_list[@]}"; do
  read -r name job ini <<<"$entry"
  in="$work/$job.pcl"
  config=()
  [ "$ini" != "-" ] && config=("-C$work/$ini")
  mb=$(awk -v b="$(stat -c %s "$in")" 'BEGIN { printf "%.1f", b / 1048576 }')
  cat "$in" > /dev/null  # into the page cache for all

  read -r qs qp < <(best --into "$work/$job.out" "$qor" "$in" "$work/$job.out" "${config[@]}")
  read -r cs _ < <(best --into "$work/$job.cat" sh -c 'cat "$1" > "$2"' sh "$in" "$work/$job.cat")
  read -r ds _ < <(best --into "$work/$job.cat" dd if="$in" of="$work/$job.cat" bs=64k)
  printf '%-14s %-14s %9.1f %9.1f %9.1f %7s %7s %8.1f\n' "$name" "file" "$(rate "$mb" "$qs")" "$(rate "$mb" "$cs")" \
    "$(rate "$mb" "$ds")" "$(share "$qs" "$cs")" "$(share "$qs" "$ds")" "$(awk -v p="$qp" 'BEGIN { print p / 1024 }')"
  file_rate[$name]=$(rate "$mb" "$qs")
  cat_share[$name]=$(share "$qs" "$cs")
  dd_share[$name]=$(share "$qs" "$ds")

  read -r qs qp < <(best --into "$work/$job.out" sh -c 'q=$1 i=$2 o=$3; shift 3; "$q" STDIN STDOUT "$@" < "$i" > "$o"' sh \
    "$qor" "$in" "$work/$job.out" "${config[@]}")
  read -r cs _ < <(best --into "$work/$job.cat" sh -c 'cat < "$1" > "$2"' sh "$in" "$work/$job.cat")
  read -r ds _ < <(best --into "$work/$job.cat" sh -c 'dd bs=64k < "$1" > "$2"' sh "$in" "$work/$job.cat")
  printf '%-14s %-14s %9.1f %9.1f %9.1f %7s %7s %8.1f\n' "$name" "stdin->stdout" "$(rate "$mb" "$qs")" \
    "$(rate "$mb" "$cs")" "$(rate "$mb" "$ds")" "$(share "$qs" "$cs")" "$(share "$qs" "$ds")" \
    "$(awk -v p="$qp" 'BEGIN { print p / 1024 }')"
  rm -f "$work/$job.out" "$work/$job.cat"
done

# The least time any program needs that holds the job before writing it, as
# the command language does: the job read from the page cache once for each
# pass (the hold and the hand-out; the command scan reads again only the few
# chunks where the look while holding found the start character doubled
# outside row data) and written once, with no work on its bytes. A pass is
# dd reading the file into /dev/null, the write dd's copy into a file. The
# share of cat's and dd's speed it gives is the ceiling of qor's share.
bare_passes() {
  local name=$1 job=$2 in="$work/$2.pcl" passes=2
  [ -s "$in" ] || return 0
  cat "$in" > /dev/null
  read -r rs _ < <(best dd if="$in" of=/dev/null bs=128k)
  read -r ds _ < <(best --into "$work/$job.cat" dd if="$in" of="$work/$job.cat" bs=64k)
  read -r cs _ < <(best --into "$work/$job.cat" sh -c 'cat "$1" > "$2"' sh "$in" "$work/$job.cat")
  rm -f "$work/$job.cat"
  local floor
  floor=$(awk -v r="$rs" -v d="$ds" -v p="$passes" 'BEGIN { print (p - 1) * r + d }')
  printf '%s: %d reads and one write, no work on the bytes: %.0f ms, at most %s of cat'"'"'s speed and %s of dd'"'"'s\n' \
    "$name" "$passes" "$(awk -v f="$floor" 'BEGIN { print f * 1000 }')" "$(share "$floor" "$cs")" "$(share "$floor" "$ds")"
}
bare_passes "text job" text
[ "$mixed" = 1 ] && bare_passes "mixed stream" mixed

# A conversion linear in its input keeps its MB/s at a quarter of the size.
awk -v big="${file_rate[raster-50%]}" -v small="${file_rate[raster-50%/4]}" 'BEGIN {
  printf "scaled raster: %.1f MB/s on the whole job, %.1f MB/s on a quarter of it (ratio %.2f)\n", big, small, big / small }'
awk -v big="${file_rate[uels]}" -v small="${file_rate[uels/4]}" 'BEGIN {
  printf "many UELs: %.1f MB/s on the whole job, %.1f MB/s on a quarter of it (ratio %.2f)\n", big, small, big / small }'
echo "plain raster job into a file: qor reaches ${cat_share[raster]} of cat's speed (target: at least 0.33)"
echo "text job into a file: qor reaches ${dd_share[text]} of dd's speed (target: at least 0.4)"
if [ "$mixed" = 1 ]; then
  echo "mixed stream into a file: qor reaches ${cat_share[mixed]} of cat's speed (target: at least 0.5)"
fi
