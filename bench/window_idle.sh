#!/usr/bin/env bash
# The window's running costs, measured on the real program under Xvfb (Mesa llvmpipe, so drawing
# is done by the CPU too), side by side with their floor: the toolkit's own GLFW + OpenGL 3
# example loop with one window and one line of text (bench/imgui_example), on the same display.
#
# - time from start to the first frame shown, over several alternating runs of both programs,
#   and the processor time each used up to then (all its threads; less dependent on how busy the
#   machine is than the time on the clock);
# - peak memory (VmHWM) of the window once it has been idle for a few seconds, same runs;
# - CPU used while the program's window is visible and idle, and while it is hidden in the tray;
# - the same first frame and peak memory of the program at 200 % display scaling (the X resource
#   Xft.dpi at 192), in the same alternating runs, beside its figures at 100 %.
#
# Run by hand:
#   bench/window_idle.sh [seconds per idle CPU measurement, default 30] [runs, default 7]
# KESTROW_BENCH_BESIDE=<an earlier build's kestrow> runs it in the example's column.
# KESTROW_BENCH_PAUSED=1 measures every run with syncing paused for a day.
# With KESTROW_BENCH_MAPPINGS=1 the last run of each also prints where the idle window's resident
# memory lies, mapping by mapping (libraries, the heap, anonymous memory), side by side.
# Prints figures only; budgets: first frame and peak memory within 1.1 times the example's,
# at 200 % within 1.15 times the program's own at 100 %, idle CPU under 1% (visible) and 0.1%
# (hidden) of one core.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
runs=${2:-7}

if [ "${KESTROW_BENCH_INSIDE:-}" != 1 ]; then
  scripts/deps
  # The bench preset is an optimised build that keeps the test hooks (the first-frame mark).
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target kestrow bench_imgui_example >/dev/null
  # As scripts/with-display, on a screen that holds the window at 200 %, and kept as it is when
  # its last client leaves, so that the scale set between runs is still there for the next.
  KESTROW_BENCH_INSIDE=1 exec xvfb-run --auto-servernum \
    --server-args="-screen 0 2560x1600x24 -nolisten tcp -noreset" "$0" "$@"
fi

# KESTROW_BENCH_PROGRAM measures another build of the program (an earlier one, say) instead.
program=${KESTROW_BENCH_PROGRAM:-$PWD/build/bench/kestrow}
# KESTROW_BENCH_BESIDE measures another program in the example's place: an earlier build of
# Kestrow, to tell a change from the machine's noise in the same alternating runs.
example=${KESTROW_BENCH_BESIDE:-$PWD/build/bench/bench_imgui_example}
settle=3  # seconds: start-up work (fonts, the first scan pass) is not idle time

# CPU time of every thread of the process in nanoseconds (finer than the clock ticks of stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%d", sum }'; }
now_ns() { date +%s%N; }

# start <home> <command...>: starts a command in a fresh home, in that home as its working folder
# (the example writes its layout file there), with the first-frame mark asked for. Sets `pid` and
# `started` (nanoseconds).
start() {
  local home=$1
  shift
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  if [ "${KESTROW_BENCH_PAUSED:-}" = 1 ]; then
    # Syncing paused for a day, as the tray's menu leaves it.
    mkdir -p "$home/.config/Kestrow"
    echo "{\"paused_until\": $(($(date +%s) + 86400))}" >"$home/.config/Kestrow/config.json"
  fi
  started=$(now_ns)
  (
    cd "$home"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" \
      DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$home/no-bus}" \
      KESTROW_FIRST_FRAME="$home/first-frame" KESTROW_FIRST_CONTENT="$home/first-content" \
      exec "$@" 2>"$home/stderr"
  ) &
  pid=$!
}

# first_frame_ms <home> [mark]: waits for the mark (default first-frame) and prints the
# milliseconds from start to it, taken from the mark's own time, so that how often this script
# looks does not count. The mark holds the processor time used up to that frame. The toolkit
# leaves a new window out of its first frame, so the example's first frame is empty; the mark
# first-content comes with the first frame that drew something.
first_frame_ms() {
  local home=$1 name=${2:-first-frame}
  while [ ! -e "$home/$name" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the program ended before its first frame:" >&2
      cat "$home/stderr" >&2
      exit 1
    fi
    sleep 0.01
  done
  local marked
  marked=$(stat -c %.9Y "$home/$name" | tr -d .)
  echo $(((marked - started) / 1000000))
}

peak_kib() { awk '/VmHWM/ { print $2 }' "/proc/$1/status"; }

# mappings_kib <pid>: resident KiB by mapping (the file's name, [heap], [anon], ...), one a line.
mappings_kib() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6; if (name == "") name = "[anon]"; sub(/.*\//, "", name) }
       /^Rss:/ { rss[name] += $2 }
       END { for (n in rss) if (rss[n] > 0) print n, rss[n] }' "/proc/$1/smaps" | sort
}

# set_dpi <dpi>: the display scale that programs started from now on find (0: none, 100 %),
# as a desktop publishes it.
set_dpi() {
  if [ "$1" = 0 ]; then
    xrdb -remove
  else
    echo "Xft.dpi: $1" | xrdb -nocpp -merge
  fi
}

stop() {
  kill "$1"
  wait "$1" 2>/dev/null || true
}

# measure <name> <command...>: one run; appends its figures to the lists of <name>.
declare -A first_frames cpu_times content_frames content_cpu_times peaks
mappings_dir=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-bench-mappings-XXXXXX")
trap 'rm -rf "$mappings_dir"' EXIT
measure() {
  local name=$1
  shift
  local home
  home=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-bench-XXXXXX")
  start "$home" "$@"
  local ms
  ms=$(first_frame_ms "$home")
  local cpu
  cpu=$(cut -d. -f1 "$home/first-frame")
  sleep "$settle"
  # The frame with content has come by now; a build from before that mark never writes it, and
  # its first frame stands in.
  local content=first-content
  [ -e "$home/first-content" ] || content=first-frame
  local content_ms content_cpu
  content_ms=$(first_frame_ms "$home" "$content")
  content_cpu=$(cut -d. -f1 "$home/$content")
  local kib
  kib=$(peak_kib "$pid")
  if [ "${KESTROW_BENCH_MAPPINGS:-}" = 1 ]; then mappings_kib "$pid" >"$mappings_dir/$name"; fi
  stop "$pid"
  rm -rf "$home"
  first_frames[$name]+="$ms "
  cpu_times[$name]+="$cpu "
  content_frames[$name]+="$content_ms "
  content_cpu_times[$name]+="$content_cpu "
  peaks[$name]+="$kib "
}

# summary <label> <unit> <values...>: the values in run order, then minimum, median and maximum.
summary() {
  local label=$1 unit=$2
  shift 2
  local sorted
  sorted=$(printf '%s\n' "$@" | sort -n)
  local count=$#
  local min max median
  min=$(echo "$sorted" | head -1)
  max=$(echo "$sorted" | tail -1)
  median=$(echo "$sorted" | sed -n "$(((count + 1) / 2))p")
  printf '%-34s min %7s  median %7s  max %7s %s   (runs: %s)\n' "$label" "$min" "$median" "$max" \
    "$unit" "$*"
}

# Rounded to two places (bc alone would cut the figure off).
ratio() { LC_ALL=C printf "%.2f" "$(echo "scale=4; $1 / $2" | bc)"; }
median_of() { printf '%s\n' $1 | sort -n | sed -n "$((($(echo $1 | wc -w) + 1) / 2))p"; }

echo "Kestrow window benchmark ($(nproc) cores, $program beside $example)"
echo "first frame and peak memory after ${settle} s idle, ${runs} alternating runs of each:"
for ((i = 0; i < runs; ++i)); do
  measure example "$example"
  measure kestrow "$program"
  set_dpi 192
  measure kestrow200 "$program"
  set_dpi 0
done
# shellcheck disable=SC2086
{
  summary "time to first frame, example:" ms ${first_frames[example]}
  summary "time to first frame, Kestrow:" ms ${first_frames[kestrow]}
  summary "CPU to first frame, example:" ms ${cpu_times[example]}
  summary "CPU to first frame, Kestrow:" ms ${cpu_times[kestrow]}
  summary "first frame with content, example:" ms ${content_frames[example]}
  summary "first frame with content, Kestrow:" ms ${content_frames[kestrow]}
  summary "CPU to it, example:" ms ${content_cpu_times[example]}
  summary "CPU to it, Kestrow:" ms ${content_cpu_times[kestrow]}
  summary "peak memory, example:" KiB ${peaks[example]}
  summary "peak memory, Kestrow:" KiB ${peaks[kestrow]}
  summary "time to first frame, Kestrow 200 %:" ms ${first_frames[kestrow200]}
  summary "CPU to first frame, Kestrow 200 %:" ms ${cpu_times[kestrow200]}
  summary "peak memory, Kestrow 200 %:" KiB ${peaks[kestrow200]}
}
printf 'Kestrow / example, medians:        first frame %sx (CPU %sx), peak memory %sx\n' \
  "$(ratio "$(median_of "${first_frames[kestrow]}")" "$(median_of "${first_frames[example]}")")" \
  "$(ratio "$(median_of "${cpu_times[kestrow]}")" "$(median_of "${cpu_times[example]}")")" \
  "$(ratio "$(median_of "${peaks[kestrow]}")" "$(median_of "${peaks[example]}")")"
printf 'the same, to the first frame with content: first frame %sx (CPU %sx)\n' \
  "$(ratio "$(median_of "${content_frames[kestrow]}")" "$(median_of "${content_frames[example]}")")" \
  "$(ratio "$(median_of "${content_cpu_times[kestrow]}")" "$(median_of "${content_cpu_times[example]}")")"

printf 'Kestrow at 200 %% / at 100 %%, medians: first frame %sx (CPU %sx), peak memory %sx\n' \
  "$(ratio "$(median_of "${first_frames[kestrow200]}")" "$(median_of "${first_frames[kestrow]}")")" \
  "$(ratio "$(median_of "${cpu_times[kestrow200]}")" "$(median_of "${cpu_times[kestrow]}")")" \
  "$(ratio "$(median_of "${peaks[kestrow200]}")" "$(median_of "${peaks[kestrow]}")")"

# Where the resident memory of the last runs lies, largest difference first; mappings that differ
# by less than 32 KiB are left out.
if [ "${KESTROW_BENCH_MAPPINGS:-}" = 1 ]; then
  echo "resident memory by mapping after ${settle} s idle, last run (KiB): Kestrow, example, difference"
  join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$mappings_dir/kestrow" "$mappings_dir/example" >"$mappings_dir/both"
  awk '{ d = $2 - $3; if (d >= 32 || d <= -32) printf "  %-40s %8d %8d %8d\n", $1, $2, $3, d }' \
    "$mappings_dir/both" | sort -k4,4nr
  awk '{ k += $2; e += $3 } END { printf "  %-40s %8d %8d %8d\n", "(all)", k, e, k - e }' \
    "$mappings_dir/both"
fi

# idle <label> <arguments...>: the program's CPU use while idle, visible or hidden in the tray.
idle() {
  local label=$1
  shift
  local home
  home=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-bench-XXXXXX")
  start "$home" "$program" "$@"
  sleep "$settle"
  local before after
  before=$(cpu_ns "$pid")
  sleep "$seconds"
  after=$(cpu_ns "$pid")
  local percent
  percent=$(echo "($after - $before) * 100 / 1000000000 / $seconds" | bc -l)
  printf 'idle CPU, window %-8s      %6.3f %% of one core over %s s\n' "$label:" "$percent" "$seconds"
  printf 'peak memory (%s):         %6d KiB\n' "$label" "$(peak_kib "$pid")"
  stop "$pid"
  rm -rf "$home"
}

[ "$seconds" -gt 0 ] || exit 0
idle visible
idle hidden --minimized
