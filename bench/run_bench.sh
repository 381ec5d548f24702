#!/usr/bin/env bash
# Throughput of a plain conversion, side by side with cat copying the same
# file to the same kind of destination, and the peak memory of each run.
#
#   bench/run_bench.sh [WORKDIR] [--text-mb N] [--raster-mb N] [--runs N]
#
# WORKDIR (default /tmp/qor-bench) receives the generated jobs and the outputs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="/tmp/qor-bench"
text_mb=100
raster_mb=400
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --text-mb) text_mb="$2"; shift 2 ;;
    --raster-mb) raster_mb="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) work="$1"; shift ;;
  esac
done
mkdir -p "$work"

# The release build (./qor at the repository root builds it when needed).
"$root/qor" none none -V >/dev/null
qor="$root/build-release/qor"

if [ ! -s "$work/text.pcl" ] || [ ! -s "$work/raster.pcl" ] || [ "${REGENERATE:-0}" = 1 ]; then
  echo "generating jobs in $work ..." >&2
  python3 "$here/make_jobs.py" "$work" --text-mb "$text_mb" --raster-mb "$raster_mb"
fi

# Runs a command under /usr/bin/time; prints "seconds peak_kb".
measure() {
  local log="$work/time.log"
  /usr/bin/time -v -o "$log" "$@" || { echo "failed: $*" >&2; cat "$log" >&2; exit 1; }
  local wall peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  # h:mm:ss or m:ss.ss
  awk -v t="$wall" -v p="$peak" 'BEGIN { n = split(t, a, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + a[i]; printf "%.3f %d\n", s, p }'
}

# The best of several runs, so a stray disturbance does not count.
best() {
  local best_s="" best_p="" s p
  for _ in $(seq "$runs"); do
    read -r s p < <(measure "$@")
    if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; best_p=$p; fi
  done
  echo "$best_s $best_p"
}

printf '%-8s %-14s %10s %10s %12s\n' job destination "qor MB/s" "cat MB/s" "qor peak MB"
for job in text raster; do
  in="$work/$job.pcl"
  mb=$(awk -v b="$(stat -c %s "$in")" 'BEGIN { printf "%.1f", b / 1048576 }')
  cat "$in" > /dev/null  # into the page cache for both

  read -r qs qp < <(best "$qor" "$in" "$work/$job.out")
  read -r cs _ < <(best sh -c 'cat "$1" > "$2"' sh "$in" "$work/$job.cat")
  cmp -s "$in" "$work/$job.out" || echo "note: $job output differs from its input" >&2
  printf '%-8s %-14s %10.1f %10.1f %12.1f\n' "$job" "file" \
    "$(awk -v m="$mb" -v s="$qs" 'BEGIN { print m / s }')" "$(awk -v m="$mb" -v s="$cs" 'BEGIN { print m / s }')" \
    "$(awk -v p="$qp" 'BEGIN { print p / 1024 }')"

  read -r qs qp < <(best sh -c '"$1" STDIN STDOUT < "$2" > "$3"' sh "$qor" "$in" "$work/$job.out")
  read -r cs _ < <(best sh -c 'cat < "$1" > "$2"' sh "$in" "$work/$job.cat")
  printf '%-8s %-14s %10.1f %10.1f %12.1f\n' "$job" "stdin->stdout" \
    "$(awk -v m="$mb" -v s="$qs" 'BEGIN { print m / s }')" "$(awk -v m="$mb" -v s="$cs" 'BEGIN { print m / s }')" \
    "$(awk -v p="$qp" 'BEGIN { print p / 1024 }')"
  rm -f "$work/$job.out" "$work/$job.cat"
done
