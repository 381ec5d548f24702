# Timing helpers shared by the benchmark scripts (sourced). They expect $work
# (a directory for the time log) and $runs (how many runs "best" takes).

# Runs a command under /usr/bin/time; prints "seconds peak_kb". The seconds
# are taken from the clock in nanoseconds around the run: /usr/bin/time gives
# hundredths only, too coarse for a copy of 100 MB.
measure() {
  local log="$work/time.log"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -v -o "$log" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; cat "$log" >&2; exit 1; }
  end=$(date +%s%N)
  local peak
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  awk -v a="$start" -v b="$end" -v p="$peak" 'BEGIN { printf "%.4f %d\n", (b - a) / 1e9, p }'
}

# The best of several runs, so a stray disturbance does not count.
# "best --into FILE cmd ..." removes FILE before each run, outside the timed
# part: every run then writes a new file. Written over, the last run's file is
# cut to nothing first, and on this kind of machine that costs about as much
# as the copy of 100 MB itself; the cost would weigh on qor, cat and dd
# alike and bring their figures closer than the work itself does.
best() {
  local best_s="" best_p="" s p into=""
  if [ "$1" = --into ]; then into=$2; shift 2; fi
  for _ in $(seq "$runs"); do
    [ -n "$into" ] && rm -f "$into"
    read -r s p < <(measure "$@")
    if [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then best_s=$s; best_p=$p; fi
  done
  echo "$best_s $best_p"
}

# Best CPU seconds (user + system) of the runs, to the microsecond
# (/usr/bin/time gives hundredths, too coarse for 2,000 small symbols).
cpu_best() {
  python3 - "$runs" "$@" <<'PY'
import resource, subprocess, sys
best = None
for _ in range(int(sys.argv[1])):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    s = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    best = s if best is None else min(best, s)
print("%.6f" % best)
PY
}

# Instructions the command runs (callgrind), which do not depend on the
# machine's load.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}
