# Timing helpers shared by the benchmark scripts (sourced). They expect $work
# (a directory for the time log) and $runs (how many runs "best" takes).

# On a virtual machine one processor can run at three fifths of the others'
# speed for minutes at a time. The script that sources this, and so every
# command it measures, keeps to the fastest processor it may use at the
# start ($bench_cpu): the two sides of a figure then see the same speed.
# What feeds a pipe runs beside it, on the next fastest ($pipe_cpu).
read -r bench_cpu pipe_cpu < <(python3 - <<'PY'
import os, time

def loop_time(cpu):
    os.sched_setaffinity(0, {cpu})
    best = None
    for _ in range(3):
        start = time.perf_counter()
        n = 0
        for i in range(300000):
            n += i
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best

cpus = sorted(os.sched_getaffinity(0), key=loop_time)
print(cpus[0], cpus[1] if len(cpus) > 1 else cpus[0])
PY
)
taskset -cp "$bench_cpu" $$ >/dev/null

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

# Best CPU seconds of several commands measured in turn: each round runs every
# command once, so a change of the machine's load between them weighs on all
# alike. The commands are separated by "::"; one that starts with
# "--into FILE" has FILE removed before each of its runs, outside the measured
# part, so every run writes a new file; with "--stdout-into FILE" its standard
# output goes into FILE, new at each run (otherwise to /dev/null). Prints one
# best per command, in order.
cpu_rounds() {
  python3 - "$runs" "$@" <<'PY'
import os, resource, subprocess, sys
commands, current = [], []
for arg in sys.argv[2:] + ["::"]:
    if arg == "::":
        into, to_stdout = None, False
        if current[:1] in (["--into"], ["--stdout-into"]):
            into, to_stdout, current = current[1], current[0] == "--stdout-into", current[2:]
        commands.append((into, to_stdout, current))
        current = []
    else:
        current.append(arg)
best = [None] * len(commands)
for _ in range(int(sys.argv[1])):
    for i, (into, to_stdout, command) in enumerate(commands):
        if into is not None and os.path.lexists(into):
            os.remove(into)
        sink = open(into, "wb") if to_stdout else subprocess.DEVNULL
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(command, stdout=sink, stderr=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if to_stdout:
            sink.close()
        s = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
        best[i] = s if best[i] is None else min(best[i], s)
print(" ".join("%.6f" % s for s in best))
PY
}

# Instructions the command runs (callgrind), which do not depend on the
# machine's load.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}
