#!/usr/bin/env bash
# The line-printer and PRESCRIBE emulations against their own output: each
# emulation job converted with its configuration, then its PCL output converted
# with no configuration (the emulations off); the ratio of the two costs is
# what the emulation itself adds. A benchmark, not a test.
#
# bench/run_emulation_bench.sh [WORKDIR] [--runs N] [--callgrind]
# CPU time (user + system) is the best of --runs rounds, the job and its
# output measured in turn; --callgrind also counts
# instructions, which do not depend on the machine's load.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
work=/tmp/qor-bench
runs=3
callgrind=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    *) work="$1"; shift ;;
  esac
done
mkdir -p "$work"
# The release build (./qor at the repository root builds it when needed).
if [ -z "${QOR:-}" ]; then "$root/qor" none none -V >/dev/null; fi
qor="${QOR:-$root/build-release/qor}"
if [ ! -s "$work/emu-escp.prn" ] || [ "${REGENERATE:-0}" = 1 ]; then
  python3 "$here/make_jobs.py" "$work" --only emulations
fi

# shellcheck source=bench/timing.sh
source "$here/timing.sh"

printf '%-10s %8s %9s %9s %7s' emulation "in MB" "out MB" "job s" "out s"
printf ' %7s' "ratio"
[ "$callgrind" = 1 ] && printf ' %14s %14s %7s' "job Ir" "out Ir" "Ir ratio"
printf '\n'
for name in escp prescribe philips vgl pgl ppds; do
  in="$work/emu-$name.prn"
  ini="$work/emu-$name.ini"
  out="$work/emu-$name.out"
  again="$work/emu-$name.again"
  "$qor" "$in" "$out" "-C$ini" >/dev/null 2>&1
  # In turn, each run into a new file: a change of the machine's load weighs
  # on both sides alike, and no run pays for cutting the last run's output.
  read -r js os < <(cpu_rounds --into "$out.new" "$qor" "$in" "$out.new" "-C$ini" :: \
    --into "$again" "$qor" "$out" "$again")
  rm -f "$out.new"
  printf '%-10s %8.1f %9.1f %9s %7s %7.2f' "$name" "$(awk -v b="$(stat -c %s "$in")" 'BEGIN { print b / 1048576 }')" \
    "$(awk -v b="$(stat -c %s "$out")" 'BEGIN { print b / 1048576 }')" "$js" "$os" \
    "$(awk -v a="$js" -v b="$os" 'BEGIN { print (b > 0 ? a / b : 0) }')"
  if [ "$callgrind" = 1 ]; then
    ji=$(instructions "$qor" "$in" "$out" "-C$ini")
    oi=$(instructions "$qor" "$out" "$again")
    printf ' %14s %14s %7.2f' "$ji" "$oi" "$(awk -v a="$ji" -v b="$oi" 'BEGIN { print a / b }')"
  fi
  printf '\n'
  rm -f "$again"
done
echo "target: each ratio at most 1.3"
