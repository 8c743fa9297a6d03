#!/usr/bin/env bash
# An idle Vemble on an X11 desktop: Xvfb with openbox and 10 xterms, Vemble started and left
# alone. Counts the wake-ups of all of Vemble's threads (voluntary and involuntary context
# switches from /proc/<pid>/task/*/status) and its processor time over a quiet stretch, and
# prints each beside its target, then the threads that woke, busiest first.
# Usage: bench/idle_x11.sh [vemble binary] [seconds]   (defaults: build-release/src/vemble, 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vemble=${1:-$root/build-release/src/vemble}
seconds=${2:-60}
settle=5
for tool in Xvfb openbox xterm wmctrl; do
  command -v "$tool" >/dev/null || { echo "idle_x11: $tool is missing (scripts/deps)" >&2; exit 2; }
done
[ -x "$vemble" ] || { echo "idle_x11: no program at $vemble" >&2; exit 2; }

work=$(mktemp -d /tmp/vemble-idle-XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 20 s for a command to succeed.
await() {
  for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "idle_x11: timed out waiting for: $*" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
await test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
await sh -c 'wmctrl -m | grep -q Openbox'
for i in $(seq 10); do
  xterm -T "idle $i" >/dev/null 2>&1 &
  pids+=($!)
done
await sh -c '[ "$(wmctrl -l | wc -l)" -ge 10 ]'

mkdir -p "$work/config"
HOME=$work XDG_CONFIG_HOME=$work/config dbus-run-session -- "$vemble" >"$work/vemble.log" 2>&1 &
pids+=($!)
await pgrep -f -n -x "$vemble"
pid=$(pgrep -f -n -x "$vemble")
sleep "$settle"  # start-up work is not idling

# "<thread id> <name> <context switches> <processor ns>" for every thread of the program.
switches() {
  for t in /proc/"$pid"/task/*; do
    [ -r "$t/status" ] || continue
    awk -v id="${t##*/}" -v name="$(tr ' ' _ <"$t/comm")" -v ns="$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null)" \
      '/^(voluntary|nonvoluntary)_ctxt_switches/ {n += $2} END {print id, name, n, ns + 0}' "$t/status"
  done
}
# Processor time of all threads in nanoseconds (the scheduler's own count: clock ticks are 10 ms,
# and the target over 60 s is 30 ms).
nanos() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%.0f\n", n}'; }
threads() { ls /proc/"$pid"/task 2>/dev/null | sort | tr '\n' ' '; }

# Start-up work (reading the desktop, icons, desktop entries) can run past the settling time on a
# loaded machine: the count starts once two seconds in a row used under a millisecond of processor
# with the same threads, or after a minute whatever happens.
for _ in $(seq 30); do
  n0=$(nanos) k0=$(threads)
  sleep 2
  n1=$(nanos) k1=$(threads)
  [ "$k0" = "$k1" ] && [ $((n1 - n0)) -lt 1000000 ] && break
done

switches >"$work/before"
cp "$work/before" "$work/seen"
# Read every second, so that a thread that ends meanwhile (a pool's idle thread timing out) still
# counts with what it did up to its last reading, and one wake-up for its end.
started=$(date +%s%N)
for ((i = 0; i < seconds; i++)); do
  sleep 1
  switches >"$work/now"
  awk 'NR == FNR { last[$1] = $0; next } { last[$1] = $0 } END { for (id in last) print last[id] }' \
    "$work/seen" "$work/now" >"$work/seen.new"
  mv "$work/seen.new" "$work/seen"
  [ $(($(date +%s%N) - started)) -lt $((seconds * 1000000000)) ] || break
done
kill -0 "$pid" 2>/dev/null || { echo "idle_x11: Vemble ended meanwhile" >&2; cat "$work/vemble.log" >&2; exit 1; }
switches >"$work/after"
elapsed=$(awk -v a="$started" -v b="$(date +%s%N)" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
# A thread that went meanwhile: its last reading, marked.
awk 'NR == FNR { here[$1] = 1; next } !($1 in here) { print $1, $2, $3 + 1, $4, "went" }' \
  "$work/after" "$work/seen" >"$work/went"
cat "$work/went" >>"$work/after"

# Threads that came or went count with all their switches (one more for the end of a thread that
# went), over the stretch actually measured.
awk -v s="$elapsed" '
  NR == FNR { before[$1] = $3; beforeNs[$1] = $4; next }
  { d = $3 - before[$1]; total += d; ns += $4 - beforeNs[$1]
    name = $2 " " $1 ($5 == "went" ? " (went)" : "")
    if (d > 0) { woke[name] += d; ms[name] = ($4 - beforeNs[$1]) / 1e6 } }
  END {
    cpu = ns / 1e9 / s * 100
    printf "idle, 10 windows, %.0f s: %.2f wake-ups/s (target 1), processor %.3f %% (target 0.05)\n",
      s, total / s, cpu
    n = 0
    for (name in woke) order[++n] = name
    for (i = 1; i <= n; i++)
      for (j = i + 1; j <= n; j++)
        if (woke[order[j]] > woke[order[i]]) { x = order[i]; order[i] = order[j]; order[j] = x }
    for (i = 1; i <= n; i++) printf "  %-31s %6d wake-ups (%.2f/s), %7.1f ms of processor\n", order[i], woke[order[i]], woke[order[i]] / s, ms[order[i]]
  }' "$work/before" "$work/after"
