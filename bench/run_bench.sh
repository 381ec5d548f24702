#!/usr/bin/env bash
# Throughput of conversions, side by side with cat and dd copying the same
# file to the same kind of destination, and the peak memory of each run.
#
#   bench/run_bench.sh [WORKDIR] [--text-mb N] [--raster-mb N] [--ccitt-mb N] [--uel-kb N] [--barcode-kb N]
#                      [--escp-kb N] [--mixed-mb N] [--pcl5-mb N] [--held-mb N] [--epson-mb N] [--runs N]
#
# WORKDIR (default /tmp/qor-bench) receives the generated jobs and the outputs.
# QOR names another binary to measure instead of ./qor's release build.
# --held-mb 0 and --epson-mb 0 leave out the peak memory of the large held jobs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="/tmp/qor-bench"
text_mb=100
raster_mb=400
ccitt_mb=20
uel_kb=8192
barcode_kb=2048
escp_kb=4096
mixed_mb=100
pcl5_mb=100
held_mb=1000
epson_mb=100
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --text-mb) text_mb="$2"; shift 2 ;;
    --raster-mb) raster_mb="$2"; shift 2 ;;
    --ccitt-mb) ccitt_mb="$2"; shift 2 ;;
    --uel-kb) uel_kb="$2"; shift 2 ;;
    --barcode-kb) barcode_kb="$2"; shift 2 ;;
    --escp-kb) escp_kb="$2"; shift 2 ;;
    --mixed-mb) mixed_mb="$2"; shift 2 ;;
    --pcl5-mb) pcl5_mb="$2"; shift 2 ;;
    --held-mb) held_mb="$2"; shift 2 ;;
    --epson-mb) epson_mb="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) work="$1"; shift ;;
  esac
done
mkdir -p "$work"

# The release build (./qor at the repository root builds it when needed).
if [ -z "${QOR:-}" ]; then "$root/qor" none none -V >/dev/null; fi
qor="${QOR:-$root/build-release/qor}"

jobs_missing=0
for job in text raster raster-small ccitt uels uels-small barcode escp; do [ -s "$work/$job.pcl" ] || jobs_missing=1; done
[ -s "$work/ccitt.tif" ] || jobs_missing=1
if [ "$jobs_missing" = 1 ] || [ "${REGENERATE:-0}" = 1 ]; then
  echo "generating jobs in $work ..." >&2
  python3 "$here/make_jobs.py" "$work" --text-mb "$text_mb" --raster-mb "$raster_mb" --ccitt-mb "$ccitt_mb" \
    --uel-kb "$uel_kb" --barcode-kb "$barcode_kb" --escp-kb "$escp_kb" --only text,raster,ccitt,uels,barcode,escp
fi
# The real jobs the tests read, a PCL XL job among them.
corpus="$root/tests/data/corpus"
mixed=0
if [ -d "$corpus" ]; then
  mixed=1
  if [ ! -s "$work/mixed.pcl" ] || [ "${REGENERATE:-0}" = 1 ]; then
    python3 "$here/make_jobs.py" "$work" --corpus "$corpus" --mixed-mb "$mixed_mb" --only mixed
  fi
  if [ ! -s "$work/pcl5.pcl" ] || [ "${REGENERATE:-0}" = 1 ]; then
    python3 "$here/make_jobs.py" "$work" --corpus "$corpus" --pcl5-mb "$pcl5_mb" --only pcl5
  fi
else
  echo "no corpus at $corpus: the mixed stream and the PCL 5 jobs are left out" >&2
fi
# The real line-printer jobs of the repository, repeated.
epson=0
if [ "$epson_mb" -gt 0 ]; then
  epson=1
  if [ ! -s "$work/epson.prn" ] || [ "${REGENERATE:-0}" = 1 ]; then
    python3 "$here/make_jobs.py" "$work" --epson-mb "$epson_mb" --only epson
  fi
fi

# Raster rows rescaled to half their width and height.
printf '[GLOBAL]\nPCL_X_SCALING=50\nPCL_Y_SCALING=50\n' > "$work/scale50.ini"
# The Epson emulation switched on.
printf '[GLOBAL]\nEPSONEMULATION=ON\n' > "$work/epson.ini"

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
  "barcode barcode -"
  "escp escp epson.ini"
)
[ "$mixed" = 1 ] && runs_list+=("mixed mixed -" "pcl5 pcl5 -")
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

  # qor, cat and dd in rounds, each run into a new file.
  { read -r _ qs _ _ qp; read -r _ cs _ _ _; read -r _ ds _ _ _; } < <(rounds \
    --into "$work/$job.out" "$qor" "$in" "$work/$job.out" "${config[@]}" :: \
    --stdout "$work/$job.cat" cat "$in" :: \
    --into "$work/$job.cat" dd if="$in" of="$work/$job.cat" bs=64k)
  printf '%-14s %-14s %9.1f %9.1f %9.1f %7s %7s %8.1f\n' "$name" "file" "$(rate "$mb" "$qs")" "$(rate "$mb" "$cs")" \
    "$(rate "$mb" "$ds")" "$(share "$qs" "$cs")" "$(share "$qs" "$ds")" "$(awk -v p="$qp" 'BEGIN { print p / 1024 }')"
  file_rate[$name]=$(rate "$mb" "$qs")
  cat_share[$name]=$(share "$qs" "$cs")
  dd_share[$name]=$(share "$qs" "$ds")

  { read -r _ qs _ _ qp; read -r _ cs _ _ _; read -r _ ds _ _ _; } < <(rounds \
    --stdin "$in" --stdout "$work/$job.out" "$qor" STDIN STDOUT "${config[@]}" :: \
    --stdin "$in" --stdout "$work/$job.cat" cat :: \
    --stdin "$in" --stdout "$work/$job.cat" dd bs=64k)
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
  { read -r _ rs _ _ _; read -r _ ds _ _ _; read -r _ cs _ _ _; } < <(rounds \
    dd if="$in" of=/dev/null bs=128k :: \
    --into "$work/$job.cat" dd if="$in" of="$work/$job.cat" bs=64k :: \
    --stdout "$work/$job.cat" cat "$in")
  rm -f "$work/$job.cat"
  local floor
  floor=$(awk -v r="$rs" -v d="$ds" -v p="$passes" 'BEGIN { print (p - 1) * r + d }')
  printf '%s: %d reads and one write, no work on the bytes: %.0f ms, at most %s of cat'"'"'s speed and %s of dd'"'"'s\n' \
    "$name" "$passes" "$(awk -v f="$floor" 'BEGIN { print f * 1000 }')" "$(share "$floor" "$cs")" "$(share "$floor" "$ds")"
}
bare_passes "text job" text
[ "$mixed" = 1 ] && bare_passes "mixed stream" mixed

# The CCITT job beside libtiff's decoder on the same pages: tiffcp writes
# the strips of ccitt.tif (the job's pages, coded alike) as an uncompressed
# TIFF, as qor writes the job's strips as uncompressed rows. Pages per second.
ccitt_line=""
if command -v tiffcp >/dev/null && [ -s "$work/ccitt.tif" ]; then
  pages=$(cat "$work/ccitt.pages")
  cat "$work/ccitt.pcl" "$work/ccitt.tif" > /dev/null
  { read -r _ qs _ _ _; read -r _ ts _ _ _; } < <(rounds \
    --into "$work/ccitt.out" "$qor" "$work/ccitt.pcl" "$work/ccitt.out" :: \
    --into "$work/ccitt-none.tif" tiffcp -c none "$work/ccitt.tif" "$work/ccitt-none.tif")
  rm -f "$work/ccitt.out" "$work/ccitt-none.tif"
  qp=$(rate "$pages" "$qs")
  tp=$(rate "$pages" "$ts")
  printf 'CCITT strips, %d pages: qor %.1f pages/s, tiffcp -c none %.1f pages/s on the same pages\n' "$pages" "$qp" "$tp"
  ccitt_line="CCITT job into a file: qor reaches $(share "$qs" "$ts") of the pages per second of tiffcp -c none (target: at least 1)"
else
  echo "tiffcp or ccitt.tif missing: the CCITT job is not compared with tiffcp" >&2
fi
# The job held whole (the command language), read from a pipe and from the
# file, both into a new file: reading from a pipe costs the pipe, and what
# memory does not keep of the held job goes to a temporary file and is read
# back from there.
declare -A pipe_share
held_from_pipe() {
  local name=$1 job=$2 in="$work/$2.pcl"
  [ -s "$in" ] || return 0
  cat "$in" > /dev/null
  local fs ps mb
  mb=$(awk -v b="$(stat -c %s "$in")" 'BEGIN { printf "%.1f", b / 1048576 }')
  { read -r _ fs _ _ _; read -r _ ps _ _ pp; } < <(rounds \
    --into "$work/$job.out" "$qor" "$in" "$work/$job.out" :: \
    --pipe-from "$in" --feeder-cpu "$pipe_cpu" --into "$work/$job.out" "$qor" STDIN "$work/$job.out")
  rm -f "$work/$job.out"
  pipe_share[$name]=$(share "$ps" "$fs")
  printf '%s held: %.1f MB/s from the file, %.1f MB/s from a pipe (%s of the file'"'"'s speed, peak %.1f MB)\n' \
    "$name" "$(rate "$mb" "$fs")" "$(rate "$mb" "$ps")" "${pipe_share[$name]}" "$(awk -v p="$pp" 'BEGIN { print p / 1024 }')"
}
held_from_pipe "text job" text
[ "$mixed" = 1 ] && held_from_pipe "PCL 5 jobs" pcl5

# Peak memory of large held jobs: the text job repeated to about --held-mb,
# from a pipe, and the Epson job, whose output (twenty times its size and
# more) is held up to the memory ceiling. Once each; the output goes to
# /dev/null, which spares the disk gigabytes and leaves the peak as it is.
held_peak=""
if [ "$held_mb" -gt 0 ] && [ -s "$work/text.pcl" ]; then
  copies=$(awk -v h="$held_mb" -v b="$(stat -c %s "$work/text.pcl")" 'BEGIN { n = int(h * 1048576 / b + 0.5); print n < 1 ? 1 : n }')
  read -r hs hp < <(measure --pipe-from "$work/text.pcl" --pipe-repeat "$copies" --feeder-cpu "$pipe_cpu" \
    "$qor" STDIN STDOUT)
  held_peak=$(awk -v p="$hp" 'BEGIN { printf "%.1f", p / 1024 }')
  printf 'held job of %d MB from a pipe: %.1f s, peak %s MB\n' "$(awk -v n="$copies" -v b="$(stat -c %s "$work/text.pcl")" \
    'BEGIN { printf "%d", n * b / 1048576 }')" "$hs" "$held_peak"
fi
epson_peak=""
if [ "$epson" = 1 ]; then
  read -r es ep < <(measure "$qor" "$work/epson.prn" STDOUT "-C$work/epson.ini")
  epson_peak=$(awk -v p="$ep" 'BEGIN { printf "%.1f", p / 1024 }')
  printf 'Epson job of %.0f MB: %.1f s, peak %s MB\n' "$(awk -v b="$(stat -c %s "$work/epson.prn")" 'BEGIN { print b / 1048576 }')" \
    "$es" "$epson_peak"
fi

# A conversion linear in its input keeps its MB/s at a quarter of the size.
awk -v big="${file_rate[raster-50%]}" -v small="${file_rate[raster-50%/4]}" 'BEGIN {
  printf "scaled raster: %.1f MB/s on the whole job, %.1f MB/s on a quarter of it (ratio %.2f)\n", big, small, big / small }'
awk -v big="${file_rate[uels]}" -v small="${file_rate[uels/4]}" 'BEGIN {
  printf "many UELs: %.1f MB/s on the whole job, %.1f MB/s on a quarter of it (ratio %.2f)\n", big, small, big / small }'
echo "plain raster job into a file: qor reaches ${cat_share[raster]} of cat's speed (target: at least 0.33)"
echo "text job into a file: qor reaches ${dd_share[text]} of dd's speed (target: at least 0.4)"
if [ "$mixed" = 1 ]; then
  echo "mixed stream into a file: qor reaches ${cat_share[mixed]} of cat's speed (target: at least 0.5)"
  echo "PCL 5 jobs into a file: qor reaches ${cat_share[pcl5]} of cat's speed (target: at least 0.35)"
fi
if [ -n "$ccitt_line" ]; then echo "$ccitt_line"; fi
echo "text job held from a pipe: ${pipe_share[text job]} of the speed from the file (target: at least 0.8)"
[ "$mixed" = 1 ] && echo "PCL 5 jobs held from a pipe: ${pipe_share[PCL 5 jobs]} of the speed from the file (target: at least 0.8)"
[ -n "$held_peak" ] && echo "large held job from a pipe: peak $held_peak MB (target: at most 64)"
[ -n "$epson_peak" ] && echo "Epson job: peak $epson_peak MB (target: at most 64)"
true

# The emulations against their own PCL output, in the same run.
echo
QOR="$qor" "$here/run_emulation_bench.sh" "$work" --runs "$runs"
