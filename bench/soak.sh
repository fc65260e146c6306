#!/usr/bin/env bash
# A soak run, by hand (never in CI): the real program, hidden in the tray with auto-sync on,
# against the stand-in service for a long time while a writer rewrites one save every few
# seconds, like a game saving. Every minute it records the program's memory (RSS), threads and
# open file handles; at the end it waits for the saves to settle and checks that every career's
# latest save ended synced.
#
#   scripts/test-session bench/soak.sh [SECONDS] [BUILD_DIR]
#
# SECONDS defaults to 1800; BUILD_DIR to build/dev. It needs the program built against the
# stand-in service (kestrow-against-devserver) and the service (kestrow-devserver). Figures go to
# standard output and the working folder it names.
set -euo pipefail
cd "$(dirname "$0")/.."

duration=${1:-1800}
build=${2:-build/dev}
program="$PWD/$build/kestrow-against-devserver"
service="$PWD/$build/kestrow-devserver"
port=$(sed -n 's/^KESTROW_DEVSERVER_TEST_PORT:STRING=//p' "$build/CMakeCache.txt")
careers=6
every=5 # seconds between two rewrites, each of the next career in turn

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-soak.XXXXXX")
echo "soak: working folder $work, port $port, $duration s, $careers careers"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
games="$HOME/Documents/Sports Interactive/Football Manager 26/games"
mkdir -p "$games" "$XDG_CONFIG_HOME/Kestrow"

"$service" make-saves --out "$games" --careers "$careers" --copies 1 --size-mb 20 \
  --mtime $(($(date +%s) - 3600)) >/dev/null
token="kst_soak_$(date +%s)"
"$service" --port "$port" --data "$work/service" --log "$work/requests.log" \
  --account "soak:$token" >/dev/null &
service_pid=$!
printf '%s' "$token" | secret-tool store --label=Kestrow service Kestrow username sync-token
printf '{\n  "consent_shown": true,\n  "auto_sync": true\n}' >"$XDG_CONFIG_HOME/Kestrow/config.json"

"$program" --minimized 2>"$work/program.stderr" &
pid=$!
writer_pid=
cleanup() {
  [ -n "$writer_pid" ] && kill "$writer_pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  kill "$service_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

sample() { # elapsed seconds, RSS kB, threads, open handles
  local rss threads fds
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
  fds=$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
  echo "$1 $rss $threads $fds"
}

# The first sync of everything, then the first sample.
sleep "${SOAK_SETTLE:-60}"
echo "elapsed_s rss_kb threads fds" >"$work/samples.txt"
sample 0 | tee -a "$work/samples.txt"

# The game: one save rewritten every few seconds, a different career each time.
(
  i=0
  while :; do
    n=$((i % careers + 1))
    f="$games/Career$n.fm"
    printf 'rewrite %08d' "$i" | dd of="$f" bs=1 seek=64 conv=notrunc status=none
    touch "$f"
    i=$((i + 1))
    sleep "$every"
  done
) &
writer_pid=$!

start=$(date +%s)
while [ $(($(date +%s) - start)) -lt "$duration" ]; do
  sleep "${SOAK_SAMPLE:-60}"
  sample $(($(date +%s) - start)) | tee -a "$work/samples.txt"
done
kill "$writer_pid"
wait "$writer_pid" 2>/dev/null || true
writer_pid=

# Settling takes 15 seconds after the last change, then a scan pass and the sync itself.
sleep "${SOAK_SETTLE:-60}"
sample $(($(date +%s) - start)) | tee -a "$work/samples.txt"

python3 - "$XDG_CONFIG_HOME/Kestrow/cache.json" "$games" "$work/requests.log" <<'EOF'
import json, os, sys
cache = json.load(open(sys.argv[1]))["files"]
games = sys.argv[2]
unsynced = []
for name in sorted(os.listdir(games)):
    if "backup" in name:
        continue
    path = os.path.join(games, name)
    entry = cache.get(path)
    mtime = int(os.stat(path).st_mtime)
    if not entry or entry.get("synced_mtime") != mtime:
        unsynced.append(name)
requests = failures = 0
for line in open(sys.argv[3]):
    parts = line.split()
    if len(parts) < 3 or not parts[1].startswith("/api/"):
        continue
    requests += 1
    if int(parts[2]) >= 400:
        failures += 1
errors = {p: e["error"] for p, e in cache.items() if e.get("error")}
print(f"requests {requests}, failed replies {failures}, saves with an error {len(errors)}")
print("every career synced" if not unsynced else f"NOT synced: {unsynced}")
sys.exit(1 if unsynced else 0)
EOF
