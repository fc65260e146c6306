#!/usr/bin/env bash
# The parse exchange benchmark against the stand-in service on loopback, beside uploading the
# same 60 MB save whole with curl to the same service. Extra arguments go to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/bench}

if [ ! -x "$build/bench_parse_exchange" ] || [ ! -x "$build/kestrow-devserver" ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j2 --target bench_parse_exchange kestrow-devserver >/dev/null
fi

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/kestrow-devserver" make-saves --out "$work/saves" --careers 1 --copies 0 \
  --size-mb 60 --exact-size --dense --seed 7 >/dev/null
save="$work/saves/Career1.fm"
"$build/kestrow-devserver" --port 0 --data "$work/data" --account bench:tok-bench \
  --log "$work/log.txt" >"$work/port" &
pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(head -n1 "$work/port")
url="http://127.0.0.1:$port"
echo "save: $(stat -c %s "$save") bytes; service: $url"

KESTROW_DEVSERVER_URL=$url KESTROW_BENCH_TOKEN=tok-bench KESTROW_BENCH_SAVE=$save \
  KESTROW_DEVSERVER_LOG="$work/log.txt" "$build/bench_parse_exchange" "$@"

# The same file uploaded whole, for comparison (curl streams the file from disk).
for i in 1 2 3; do
  /usr/bin/time -f '%e %M' -o "$work/time" \
    curl -s -o /dev/null -F "file=@$save" "$url/api/v1/upload"
  read -r seconds peak_kib <"$work/time"
  line=$(grep '/api/v1/upload' "$work/log.txt" | tail -n1)
  sent=$(sed -n 's/.* received=\([0-9]*\).*/\1/p' <<<"$line")
  echo "whole-file upload with curl #$i: sent_B=$sent time_s=$seconds curl_peak_rss_KiB=$peak_kib"
done
