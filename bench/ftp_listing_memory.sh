#!/bin/sh
# The memory Tessaray's FTP site takes for a folder of a million entries (see
# README.md): the scripted FTP server generates the listing, the driver lists
# it and prints the peak memory per entry. Each round is a process of its own.
#
# bench/ftp_listing_memory.sh [ENTRIES [ROUNDS]]
set -eu
cd "$(dirname "$0")/.."
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3
"$PYTHON" -c 'import pyftpdlib' 2>/dev/null || {
    echo "ftp_listing_memory.sh: pyftpdlib is missing (scripts/install-deps test installs python3-pyftpdlib)" >&2
    exit 1
}
BUILD_DIR=${BUILD_DIR:-build-bench}
ENTRIES=${1:-1000000}
ROUNDS=${2:-3}
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target tessaray_listing_memory >/dev/null

WORK=$(mktemp -d)
SERVER=
cleanup() {
    rm -rf "$WORK"
    if [ -n "$SERVER" ]; then
        kill "$SERVER" 2>/dev/null || true
        wait "$SERVER" 2>/dev/null || true
    fi
}
trap cleanup EXIT INT TERM
mkdir "$WORK/root"
printf '{"root": "%s", "list_entries": %s}\n' "$WORK/root" "$ENTRIES" >"$WORK/script.json"
mkfifo "$WORK/stdin"
# The server stops when its standard input closes: with this shell at the latest.
exec 3<>"$WORK/stdin"
"$PYTHON" tests/fixtures/ftp/scripted_ftpd.py "$WORK/script.json" <"$WORK/stdin" >"$WORK/port" 2>"$WORK/server.err" 3>&- &
SERVER=$!
tries=0
until [ -s "$WORK/port" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ] || ! kill -0 "$SERVER" 2>/dev/null; then
        echo "ftp_listing_memory.sh: the scripted server did not start" >&2
        cat "$WORK/server.err" >&2
        exit 1
    fi
    sleep 0.05
done
read -r PORT <"$WORK/port"

i=1
while [ "$i" -le "$ROUNDS" ]; do
    echo "round $i of $ROUNDS ($ENTRIES entries)"
    "$BUILD_DIR/bench/tessaray_listing_memory" 127.0.0.1 "$PORT" test secret | tee -a "$WORK/out"
    i=$((i + 1))
done
echo
echo "medians of $ROUNDS rounds:"
awk '
    / per entry / { label = $1 " " $2 " " $3; v[label] = v[label] " " $(NF - 1); if (!(label in seen)) { seen[label] = 1; names[++n] = label } }
    END {
        for (k = 1; k <= n; k++) {
            m = split(v[names[k]], a, " ")
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
            printf "%-28s %12.0f bytes\n", names[k], m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
        }
    }' "$WORK/out"
