# Timing helpers shared by the benchmark scripts (sourced). They expect $here
# (bench/), $work (where the timer is built) and $runs (the counted runs of
# each command).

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

# Every figure comes from bench/timer.cpp, built here into the work
# directory: it starts each program itself (fork and exec, no shell, no
# /usr/bin/time) and reaps it with wait4, so a figure holds the program's own
# time, and it runs several commands in rounds, one run of each per round.
timer="$work/timer"
if [ ! -x "$timer" ] || [ "$here/timer.cpp" -nt "$timer" ]; then
  g++ -O2 -std=c++20 -o "$timer" "$here/timer.cpp"
fi

# Commands in rounds ("SPEC :: SPEC ..." as timer.cpp takes them), $runs
# counted runs each after one warm-up; one line per command:
# "wall_min wall_median cpu_min cpu_median peak_kb".
rounds() {
  "$timer" --runs "$runs" "$@"
}

# One run, no warm-up: "seconds peak_kb".
measure() {
  "$timer" --runs 1 --warmup 0 "$@" | awk '{ print $2, $5 }'
}

# The median of $runs runs of one command: "seconds peak_kb". "--into FILE"
# first removes FILE before each run, outside the timed part.
best() {
  rounds "$@" | awk '{ print $2, $5 }'
}

# The least CPU seconds (user + system) of each command, run in rounds; the
# commands are separated by "::", and a command may begin with "--into FILE"
# (FILE removed before each run) or "--stdout-into FILE" (standard output
# into FILE, new at each run; otherwise /dev/null). One figure per command,
# on one line.
cpu_rounds() {
  local args=()
  while [ $# -gt 0 ]; do
    if [ "$1" = --stdout-into ]; then args+=(--stdout "$2"); shift 2; else args+=("$1"); shift; fi
  done
  rounds "${args[@]}" | awk '{ printf "%s%s", (NR > 1 ? " " : ""), $3 } END { print "" }'
}

# The least CPU seconds of one command over $runs runs.
cpu_best() {
  rounds "$@" | awk '{ print $3 }'
}

# Instructions the command runs (callgrind), which do not depend on the
# machine's load.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}
