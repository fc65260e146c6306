#!/usr/bin/env bash
# The window's running costs, measured on the real program under Xvfb (Mesa llvmpipe, so drawing
# is done by the CPU too): CPU used while the window is visible and idle and while it is hidden
# in the tray, peak memory, and the time from start to the first frame shown. Run by hand:
#   bench/window_idle.sh [seconds per measurement, default 30]
# Prints figures only; budgets: idle CPU under 1% (visible) and 0.1% (hidden) of one core.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

if [ "${KESTROW_BENCH_INSIDE:-}" != 1 ]; then
  scripts/deps
  # The bench preset is an optimised build that keeps the test hooks (the first-frame mark).
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target kestrow >/dev/null
  KESTROW_BENCH_INSIDE=1 exec scripts/with-display "$0" "$@"
fi

program=build/bench/kestrow
# CPU time of every thread of the process in nanoseconds (finer than the clock ticks of stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%d", sum }'; }
now_ns() { date +%s%N; }

# run <label> <arguments...>: starts the program in a fresh home and measures it.
run() {
  local label=$1
  shift
  local home
  home=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-bench-XXXXXX")
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  local started
  started=$(now_ns)
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" \
    DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$home/no-bus}" \
    KESTROW_FIRST_FRAME="$home/first-frame" "$program" "$@" 2>"$home/stderr" &
  local pid=$!

  if [ "$label" = visible ]; then
    while [ ! -e "$home/first-frame" ]; do sleep 0.002; done
    local shown
    shown=$(now_ns)
    printf 'time to first frame:           %6.0f ms\n' "$(echo "($shown - $started) / 1000000" | bc -l)"
  fi
  sleep 3  # start-up work (fonts, the first scan pass) is not idle time
  local before after
  before=$(cpu_ns "$pid")
  sleep "$seconds"
  after=$(cpu_ns "$pid")
  local percent
  percent=$(echo "($after - $before) * 100 / 1000000000 / $seconds" | bc -l)
  printf 'idle CPU, window %-8s      %6.3f %% of one core over %s s\n' "$label:" "$percent" "$seconds"
  printf 'peak memory (%s):         %6d KiB\n' "$label" "$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$home"
}

echo "Kestrow window benchmark ($(nproc) cores, $program)"
run visible
run hidden --minimized
