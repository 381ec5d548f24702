#!/usr/bin/env bash
# Cost of the pre-parse pass on two kinds of job, each at two sizes, so that a
# pass that is not linear in the size of its input shows:
#   pagebreak  text with a form feed every 2 KB and a text to insert on a page
#              (a page-break marker in front of every form feed);
#   softfont   text printed with a TrueType soft font, remapped to UTF-8
#              (nearly every text byte becomes two).
#
#   bench/run_preparse_bench.sh [WORKDIR] [--small N] [--large N] [--runs N]
#
# WORKDIR (default /tmp/qor-bench-preparse) receives the jobs, the
# configurations and the outputs. Each job is converted with PREPARSING on and,
# for comparison, off; the difference is the pass.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="/tmp/qor-bench-preparse"
small=25
large=100
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --small) small="$2"; shift 2 ;;
    --large) large="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) work="$1"; shift ;;
  esac
done
mkdir -p "$work/wd"

# The release build (./qor at the repository root builds it), unless QOR names
# another binary.
if [ -z "${QOR:-}" ]; then "$root/qor" none none -V >/dev/null; fi
qor="${QOR:-$root/build-release/qor}"

for mb in "$small" "$large"; do
  if [ ! -s "$work/pagebreak-$mb.pcl" ] || [ ! -s "$work/softfont-$mb.pcl" ] || [ "${REGENERATE:-0}" = 1 ]; then
    echo "generating $mb MB jobs in $work ..." >&2
    python3 "$here/make_preparse_jobs.py" "$work" --mb "$mb"
  fi
done

# The soft-font keys are read only with a working directory (-D).
config() {  # job on|off
  local keys
  case "$1" in
    pagebreak) keys=$'[PAGEHEAD]\nINSERTONTOPOFPAGE=HEADER\n' ;;
    softfont) keys=$'CONVERTSOFTFONT2ISO=ON\n' ;;
  esac
  printf '[GLOBAL]\nPREPARSING=%s\nQOR_SEARCHCOMMANDINDATASTREAM=OFF\n%s' "$(echo "$2" | tr a-z A-Z)" "$keys" \
    > "$work/$1-$2.ini"
}

. "$here/timing.sh"

printf '%-10s %6s %10s %10s %12s %14s %12s\n' job MB "on s" "off s" "on MB/s" "pass s/100MB" "on peak MB"
for job in pagebreak softfont; do
  config "$job" on
  config "$job" off
  for mb in "$small" "$large"; do
    in="$work/$job-$mb.pcl"
    size=$(awk -v b="$(stat -c %s "$in")" 'BEGIN { printf "%.1f", b / 1048576 }')
    cat "$in" > /dev/null
    { read -r _ on _ _ peak; read -r _ off _ _ _; } < <(rounds \
      --into "$work/$job.out" "$qor" "$in" "$work/$job.out" "-C$work/$job-on.ini" "-D$work/wd/" :: \
      --into "$work/$job.out" "$qor" "$in" "$work/$job.out" "-C$work/$job-off.ini" "-D$work/wd/")
    printf '%-10s %6s %10.2f %10.2f %12.1f %14.2f %12.1f\n' "$job" "$size" "$on" "$off" \
      "$(awk -v m="$size" -v s="$on" 'BEGIN { print m / s }')" \
      "$(awk -v m="$size" -v a="$on" -v b="$off" 'BEGIN { print (a - b) * 100 / m }')" \
      "$(awk -v p="$peak" 'BEGIN { print p / 1024 }')"
  done
  rm -f "$work/$job.out"
done
