# Timing helpers shared by the benchmark scripts (sourced). They expect $work
# (a directory for the time log) and $runs (how many runs "best" takes).

# Runs a command under /usr/bin/time; prints "seconds peak_kb".
measure() {
  local log="$work/time.log"
  /usr/bin/time -v -o "$log" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; cat "$log" >&2; exit 1; }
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
