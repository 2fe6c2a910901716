#!/bin/sh
# Memory per entry of a large listing in Brimfile's engine (see README.md):
# the scripted FTP server generates ENTRIES listing lines (a million by
# default), the engine lists them, and the benchmark prints the heap held
# per entry and the peaks.
#
# bench/brim_listing_memory.sh [ENTRIES]
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
ENTRIES=${1:-1000000}
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target brim_listing_memory >/dev/null
dir=$(mktemp -d)
trap 'exec 3>&-; wait 2>/dev/null; rm -rf "$dir"' EXIT
mkdir "$dir/root"
printf '{"root": "%s", "list_entries": %s}\n' "$dir/root" "$ENTRIES" >"$dir/script.json"
mkfifo "$dir/stdin"
/usr/bin/python3 tests/fixtures/ftp/scripted_ftpd.py "$dir/script.json" <"$dir/stdin" >"$dir/port" 2>"$dir/log" &
exec 3>"$dir/stdin"
i=0
while [ ! -s "$dir/port" ] && [ "$i" -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
port=$(head -n 1 "$dir/port")
[ -n "$port" ] || { echo "the scripted server did not start:" >&2; cat "$dir/log" >&2; exit 1; }
"$BUILD_DIR/bench/brim_listing_memory" "127.0.0.1:$port" test secret
