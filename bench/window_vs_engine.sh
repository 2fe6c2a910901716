#!/bin/sh
# Brimfile's main window against its FTP engine alone, one local vsftpd:
#   - a 1 GiB download through an offscreen main window (its 0.15 s poll and
#     progress line running) against the engine driven directly
#     (ftp_bench_driver), target: the window within 1.05 times the engine;
#   - a folder of 10,000 files listed and shown in the remote pane against
#     the engine's listing alone, target: within 1.05 times.
# Each round runs both twice in ABBA order (engine, window, window, engine;
# the next round window, engine, engine, window), so that neither has the
# first or the last slot more often, whatever the number of rounds (ROUNDS,
# 5); a round's time of each is the sum of its two runs. Prints every run,
# every round's ratio, the medians and the median of the per-round ratios.
# The file is random bytes; every download is compared with it byte by byte
# (outside the time), and a wrong byte fails the benchmark.
#
#   bench/window_vs_engine.sh          # from the repository root
#
# Builds in build-bench/ (BUILD_DIR overrides) with -DTY_BENCH=ON. Needs
# vsftpd and python3, about 2 GiB free in $TMPDIR. Not a test: nothing here
# runs in CI.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
BIG_MB=${BIG_MB:-1024}
LIST_COUNT=${LIST_COUNT:-10000}
ROUNDS=${ROUNDS:-5}
. "$ROOT/bench/abba.sh"

VSFTPD=$("$ROOT/scripts/find-test-server" vsftpd) || exit 1

echo "== building in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTY_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target ftp_bench_driver window_bench >"${TMPDIR:-/tmp}/window-bench-build.log" 2>&1 ||
    { cat "${TMPDIR:-/tmp}/window-bench-build.log" >&2; exit 1; }
ENGINE="$BUILD_DIR/bench/ftp_bench_driver"
WINDOW="$BUILD_DIR/bench/window_bench"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/window-bench-XXXXXX")
chmod 755 "$WORK"
SERVER_PID=""
cleanup() {
    if [ -n "$SERVER_PID" ]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

echo "== preparing the files in $WORK"
mkdir -p "$WORK/root/many" "$WORK/empty" "$WORK/out"
head -c $((BIG_MB * 1024 * 1024)) /dev/urandom >"$WORK/root/big.bin"
python3 - "$WORK/root/many" "$LIST_COUNT" <<'PY'
import os, sys
for i in range(int(sys.argv[2])):
    with open(os.path.join(sys.argv[1], "f%05d.txt" % i), "w") as f:
        f.write("x")
PY
cat "$WORK/root/big.bin" >/dev/null
sync

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
sed -e "s|@PORT@|$PORT|" -e "s|@ROOT@|$WORK/root|" -e "s|@EMPTY@|$WORK/empty|" -e "s|@LOG@|$WORK/vsftpd.log|" -e "s|@USER@|$(id -un)|" \
    "$ROOT/tests/fixtures/ftp/vsftpd.conf.in" >"$WORK/vsftpd.conf"
"$VSFTPD" "$WORK/vsftpd.conf" >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
tries=0
until python3 -c "import socket,sys; s=socket.socket(); sys.exit(s.connect_ex(('127.0.0.1', $PORT)))" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || { echo "window_vs_engine: vsftpd did not start" >&2; cat "$WORK/server.out" >&2; exit 1; }
    sleep 0.05
done
ADDRESS="127.0.0.1:$PORT"

# One run; prints its seconds (the drivers print "count seconds").
run_one() {
    case "$1 $2" in
    "engine file") rm -rf "$WORK/out"; mkdir -p "$WORK/out"; sync
        out=$("$ENGINE" "$ADDRESS" anonymous bench@ file big.bin "$WORK/out") ;;
    "window file") rm -rf "$WORK/out"; mkdir -p "$WORK/out"; sync
        out=$("$WINDOW" "$ADDRESS" anonymous bench@ file big.bin "$WORK/out") ;;
    "engine list") out=$("$ENGINE" "$ADDRESS" anonymous bench@ list many -) ;;
    "window list") out=$("$WINDOW" "$ADDRESS" anonymous bench@ list many -) ;;
    esac
    count=${out% *}
    case "$2" in
    file) [ "$count" -eq $((BIG_MB * 1024 * 1024)) ] || { echo "window_vs_engine: $1 got $count bytes" >&2; exit 1; }
        cmp "$WORK/root/big.bin" "$WORK/out/big.bin" >&2 || { echo "window_vs_engine: $1 wrote other bytes" >&2; exit 1; } ;;
    list) [ "$count" -ge "$LIST_COUNT" ] || { echo "window_vs_engine: $1 listed $count entries" >&2; exit 1; } ;;
    esac
    echo "${out#* }"
}

# One round: both scenarios, the clients in the round's order.
run_round() {
    r=$1
    for scenario in file list; do
        for who in $2; do
            t=$(run_one "$who" "$scenario") || exit 1
            echo "$scenario $who $r $t" >>"$WORK/times"
            printf '   %-5s %-7s %9.3f s\n' "$scenario" "$who" "$t"
        done
        awk -v s="$scenario" -v r="$r" '$1 == s && $3 == r { t[$2] += $4 }
            END { printf "   %-5s round %d: engine %.3f s, window %.3f s, window/engine %.3f\n", s, r, t["engine"], t["window"], t["window"] / t["engine"] }' "$WORK/times"
    done
}

: >"$WORK/times"
abba_rounds "$ROUNDS" "engine window" "== " run_round

echo "== medians"
for scenario in file list; do
    target=1.05
    awk -v s="$scenario" -v target="$target" '
        function median(a, n,   i, j, t) {
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        $1 == s && $2 == "engine" { e[$3] += $4 }
        $1 == s && $2 == "window" { w[$3] += $4 }
        END {
            n = 0; met = 0
            for (r in e) { n++; ee[n] = e[r]; ww[n] = w[r]; q[n] = w[r] / e[r]; if (q[n] <= target) met++ }
            me = median(ee, n); mw = median(ww, n); mq = median(q, n)
            printf "   %-5s engine %8.3f s   window %8.3f s (two runs each)   window/engine %.3f (target %s: %s; met in %d of %d rounds)\n",
                s, me, mw, mq, target, (mq <= target ? "met" : "missed"), met, n
        }' "$WORK/times"
done
