#!/usr/bin/env bash
# Measures every target's rate and coverage the way README.md's table gives
# them: one worker a target from its seeds (a fresh corpus), the options of
# run.sh, each worker pinned to one of the given processors, as many targets
# at once as processors are given. Prints one table row a target.
#   fuzz/rates.sh BUILD_DIR [SECONDS] [CPU...]
#   fuzz/rates.sh build-fuzz 60 2 3 4 5
# The rate is the inputs run over the seconds, the seeds' first run included;
# coverage is libFuzzer's `cov` once the seeds are read and at the end; the
# goal is the rate a worker must reach. The machine's load average (1 min) at
# the start and the end comes first: a rate means little without it, since
# the same build ran at half its rate at a load of 10 to 40.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -ge 1 ] || { sed -n '2,9p' "$0" >&2; exit 2; }
build="$(cd "$1" && pwd)"; seconds="${2:-60}"; shift; [ $# -ge 1 ] && shift
cpus=("$@"); [ ${#cpus[@]} -gt 0 ] || cpus=(0)
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT

targets=()
for source in "$here"/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done

run_one() {  # target cpu
  local target="$1" max=2048 seeds=("$here/corpus/$1")
  case "$target" in fuzz_same_job) max=8192 ;; fuzz_pcl_filter|fuzz_epson_philips|fuzz_pgl) max=1024 ;; esac
  [ "$target" = fuzz_same_job ] && seeds+=("$here/corpus/fuzz_conversion")
  mkdir -p "$work/$target"
  (cd "$work" && taskset -c "$2" "$build/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -max_len="$max" -close_fd_mask=3 -entropic=0 -print_final_stats=1 "$work/$target" "${seeds[@]}" \
    >"$work/$target.log" 2>&1) || true
}

load_now() { cut -d' ' -f1 /proc/loadavg; }
load_start="$(load_now)"

i=0
for target in "${targets[@]}"; do
  run_one "$target" "${cpus[$((i % ${#cpus[@]}))]}" &
  i=$((i + 1))
  [ $((i % ${#cpus[@]})) -eq 0 ] && wait
done
wait

echo "load average (1 min): $load_start at the start, $(load_now) at the end"
echo
echo "| target | inputs a second | coverage: seeds → end | goal |"
echo "|---|---|---|---|"
for target in "${targets[@]}"; do
  log="$work/$target.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  seeded=$(grep -m1 INITED "$log" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || echo ?)
  end=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || echo ?)
  case "$target" in fuzz_conversion) goal=300 ;; fuzz_same_job) goal=- ;; *) goal=1000 ;; esac
  printf '| `%s` | %s | %s → %s | %s |\n' "$target" "$((runs / seconds))" "$seeded" "$end" "$goal"
done
