#!/usr/bin/env bash
# Barcodes against zint: for each family one PCL job of N symbols, converted by
# qor, and the same symbols made by zint's batch mode as a module dump in one
# process. qor's cost of the symbols is the job less the same job with the
# data in a text font. A benchmark, not a test.
#
# bench/run_barcode_bench.sh [WORKDIR] [--symbols N] [--runs N] [--callgrind] [--only a,b] [--files]
# CPU time (user + system) is the best of --runs rounds, each round running the
# four measured commands in turn; --callgrind also counts instructions per
# symbol, which do not depend on the machine's load. Both tools write to the
# same kind of sink: /dev/null, or with --files a new file at every run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
work=/tmp/qor-bench
runs=3
symbols=2000
callgrind=0
only=""
files=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --symbols) symbols="$2"; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    --only) only="$2"; shift 2 ;;
    --files) files=1; shift ;;
    *) work="$1"; shift ;;
  esac
done
mkdir -p "$work"
if [ -z "${QOR:-}" ]; then "$root/qor" none none -V >/dev/null; fi
qor="${QOR:-$root/build-release/qor}"
# shellcheck source=bench/timing.sh
source "$here/timing.sh"
families="${only:-code128 ean13 pdf417 qr datamatrix maxicode}"
families="${families//,/ }"
have_zint=0
command -v zint >/dev/null && have_zint=1

for f in $families; do
  if [ ! -s "$work/bc-$f.pcl" ] || [ "$(wc -l < "$work/bc-$f.txt")" != "$symbols" ] || [ "${REGENERATE:-0}" = 1 ]; then
    python3 "$here/make_barcode_jobs.py" "$work" --symbols "$symbols" --only "$f"
  fi
done

# zint reads its options from the family's .zint file (one line, in shell
# quoting). Its cost of the symbols is the batch less a batch of one symbol
# (loading the program and its libraries), as qor's is the job less the text job.
zint_options() {
  eval "zopts=($(cat "$work/bc-$1.zint"))"
}
zint_ir() {
  local f=$1 input=$2 zopts
  zint_options "$f"
  valgrind --tool=callgrind --callgrind-out-file=/dev/null zint "${zopts[@]}" --batch --dump -i "$input" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}

printf '%-11s %10s %10s %7s' family "qor sym/s" "zint sym/s" "CPU x"
[ "$callgrind" = 1 ] && printf ' %12s %12s %7s' "qor Ir/sym" "zint Ir/sym" "Ir x"
printf '\n'
for f in $families; do
  job="$work/bc-$f.pcl"
  plain="$work/bc-$f-text.pcl"
  # Where each command writes: qor names its output file, zint's dump goes
  # to standard output.
  if [ "$files" = 1 ]; then
    qj=(--into "$work/bc-$f.out" "$qor" "$job" "$work/bc-$f.out")
    qt=(--into "$work/bc-$f-text.out" "$qor" "$plain" "$work/bc-$f-text.out")
    zsink=(--stdout-into "$work/bc-$f.dump")
  else
    qj=("$qor" "$job" /dev/null)
    qt=("$qor" "$plain" /dev/null)
    zsink=()
  fi
  if [ "$have_zint" = 1 ]; then
    head -n 1 "$work/bc-$f.txt" > "$work/bc-$f.one"
    zint_options "$f"
    read -r js ts zc z1 < <(cpu_rounds "${qj[@]}" :: "${qt[@]}" \
      :: "${zsink[@]}" zint "${zopts[@]}" --batch --dump -i "$work/bc-$f.txt" \
      :: "${zsink[@]}" zint "${zopts[@]}" --batch --dump -i "$work/bc-$f.one")
  else
    read -r js ts < <(cpu_rounds "${qj[@]}" :: "${qt[@]}")
  fi
  qs=$(awk -v a="$js" -v b="$ts" -v n="$symbols" 'BEGIN { d = a - b; print (d > 0 ? n / d : 0) }')
  zs="-" zx="-"
  if [ "$have_zint" = 1 ]; then
    zs=$(awk -v a="$zc" -v b="$z1" -v n="$symbols" 'BEGIN { d = a - b; printf "%.0f", (d > 0 ? (n - 1) / d : 0) }')
    zx=$(awk -v q="$qs" -v z="$zs" 'BEGIN { printf "%.2f", (q > 0 ? z / q : 0) }')
  fi
  printf '%-11s %10.0f %10s %7s' "$f" "$qs" "$zs" "$zx"
  if [ "$callgrind" = 1 ]; then
    ji=$(instructions "$qor" "$job" /dev/null)
    ti=$(instructions "$qor" "$plain" /dev/null)
    qi=$(( (ji - ti) / symbols ))
    if [ "$have_zint" = 1 ]; then
      zi=$(( ($(zint_ir "$f" "$work/bc-$f.txt") - $(zint_ir "$f" "$work/bc-$f.one")) / (symbols - 1) ))
      printf ' %12s %12s %7.2f' "$qi" "$zi" "$(awk -v a="$qi" -v b="$zi" 'BEGIN { print a / b }')"
    else
      printf ' %12s %12s %7s' "$qi" - -
    fi
  fi
  printf '\n'
  rm -f "$work/bc-$f.out" "$work/bc-$f-text.out" "$work/bc-$f.dump"
done
echo "CPU x: qor's CPU time per symbol over zint's (target at most 1.0); Ir x: instructions per symbol over zint's (target at most 1.5)"
