#!/bin/sh
# Download throughput of Brimfile's FTP engine and of Tessaray's FTP site
# against curl and lftp, all against the same local vsftpd:
#   - a 1 GiB file into a folder,
#   - the same file into memory (a file in /dev/shm, SHM overrides: nothing
#     is written to disk, yet every byte can be checked afterwards),
#   - a folder of 500 files of 4 KiB into a folder,
#   - an upload of a 1 GiB file (Tessaray's site, curl and lftp; UPLOAD=0
#     leaves it out).
# Tessaray's site takes part in the two downloads into a folder (its
# transfers always write a local file).
# Five rounds (ROUNDS) of all of them, the clients' order alternating from
# round to round; prints for each client the median MB/s and the spread, and
# the median and spread of the engine's speed ratio to each other client
# (taken per round, the clients of a round running back to back).
#
#   bench/ftp_throughput.sh            # from the repository root
#
# The files are random bytes, and every byte of every run is compared with
# the source, outside the time: a wrong byte fails the benchmark.
#
# Builds the drivers in build-bench/ (BUILD_DIR overrides) with -DTY_BENCH=ON,
# as Release, like every benchmark of this folder. BASELINE_DRIVER, the path of a
# tessaray_ftp_bench_driver built from another revision, adds it as the
# client "baseline" to the same rounds (before and after a change).
# Needs vsftpd, curl and lftp (scripts/install-deps installs them) and about
# 3 GiB of free space in $TMPDIR. Not a test: nothing here runs in CI.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
BIG_MB=${BIG_MB:-1024}
SMALL_COUNT=${SMALL_COUNT:-500}
ROUNDS=${ROUNDS:-5}
UPLOAD=${UPLOAD:-1}

for tool in curl lftp python3 cmp diff; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "ftp_throughput: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    fi
done
VSFTPD=$("$ROOT/scripts/find-test-server" vsftpd) || exit 1

echo "== building the driver in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTY_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target ftp_bench_driver tessaray_ftp_bench_driver >"${TMPDIR:-/tmp}/ftp-bench-build.log" 2>&1 || { cat "${TMPDIR:-/tmp}/ftp-bench-build.log" >&2; exit 1; }
DRIVER="$BUILD_DIR/bench/ftp_bench_driver"
TY_DRIVER="$BUILD_DIR/bench/tessaray_ftp_bench_driver"
BASELINE_DRIVER=${BASELINE_DRIVER:-}
if [ -n "$BASELINE_DRIVER" ] && [ ! -x "$BASELINE_DRIVER" ]; then
    echo "ftp_throughput: $BASELINE_DRIVER is not a program" >&2
    exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ftp-bench-XXXXXX")
chmod 755 "$WORK"
SERVER_PID=""
MEM=""
cleanup() {
    if [ -n "$SERVER_PID" ]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
    if [ -n "$MEM" ]; then rm -rf "$MEM"; fi
}
trap cleanup EXIT INT TERM

echo "== preparing the files in $WORK"
mkdir -p "$WORK/root/many" "$WORK/empty" "$WORK/out" "$WORK/up"
head -c $((BIG_MB * 1024 * 1024)) /dev/urandom >"$WORK/root/big.bin"
# The runs into memory write into a folder on a tmpfs.
SHM=${SHM:-/dev/shm}
MEM=$(mktemp -d "$SHM/ftp-bench-XXXXXX")
# The file every client uploads (the same bytes, another name).
ln "$WORK/root/big.bin" "$WORK/up/up.bin"
i=1
while [ "$i" -le "$SMALL_COUNT" ]; do
    head -c 4096 /dev/urandom >"$WORK/root/many/f$(printf %03d "$i").bin"
    i=$((i + 1))
done
# Every client reads the file from the page cache alike, and none pays for
# another's writing: dirty pages are flushed before each run.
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
    if [ "$tries" -gt 200 ]; then
        echo "ftp_throughput: vsftpd did not start" >&2
        cat "$WORK/server.out" >&2
        exit 1
    fi
    sleep 0.05
done
URL="ftp://127.0.0.1:$PORT"
ADDRESS="127.0.0.1:$PORT"

now() { date +%s.%N; }
# Runs a command and prints the seconds it took.
timed() {
    start=$(now)
    "$@" >"$WORK/last.out" 2>"$WORK/last.err" || { cat "$WORK/last.err" >&2; echo "ftp_throughput: failed: $*" >&2; exit 1; }
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'

}
fresh() { rm -rf "$WORK/out"; mkdir -p "$WORK/out"; sync; }
# Every byte of what arrived, against the source.
check_big() {
    cmp "$WORK/root/big.bin" "$WORK/out/big.bin" >&2 || { echo "ftp_throughput: $1 wrote other bytes" >&2; exit 1; }
}
fresh_up() { rm -f "$WORK/root/up.bin"; sync; }
check_up() {
    cmp "$WORK/up/up.bin" "$WORK/root/up.bin" >&2 || { echo "ftp_throughput: $1 uploaded other bytes" >&2; exit 1; }
}
check_many() {
    diff -r "$WORK/root/many" "$1" >&2 || { echo "ftp_throughput: $2 wrote other files" >&2; exit 1; }
}
# The downloads into memory: a file on the tmpfs, compared and removed
# after each run. (The engine writes only into a plain file or a device it
# names, never into a pipe, so a checksum read from a pipe cannot take the
# place of /dev/null for all three.) The engine's driver downloads with the
# editor's download into the file it names, which must exist.
fresh_null() { rm -f "$MEM/big.bin"; : >"$MEM/big.bin"; }
check_null() {
    cmp "$WORK/root/big.bin" "$MEM/big.bin" >&2 || { echo "ftp_throughput: $1 received other bytes" >&2; exit 1; }
    rm -f "$MEM/big.bin"
}

BIG_BYTES=$((BIG_MB * 1024 * 1024))
SMALL_BYTES=$((SMALL_COUNT * 4096))
LFTP_SET="set ftp:passive-mode on; set xfer:clobber on; set net:max-retries 1; set cmd:fail-exit yes"

last=$(printf %03d "$SMALL_COUNT")
# One download by one client; prints its seconds. What arrived is checked
# byte by byte afterwards, outside the time.
run_one() {
    case "$1 $2" in
    "engine file") fresh; t=$(timed "$DRIVER" "$ADDRESS" anonymous bench@ file big.bin "$WORK/out"); check_big engine ;;
    "curl file") fresh; t=$(timed curl -sS -o "$WORK/out/big.bin" "$URL/big.bin"); check_big curl ;;
    "lftp file") fresh; t=$(timed lftp -u anonymous,bench@ -e "$LFTP_SET; get big.bin -o $WORK/out/big.bin; bye" "$URL"); check_big lftp ;;
    "engine null") fresh_null; t=$(timed "$DRIVER" "$ADDRESS" anonymous bench@ null big.bin "$MEM/big.bin"); check_null engine ;;
    "curl null") fresh_null; t=$(timed curl -sS -o "$MEM/big.bin" "$URL/big.bin"); check_null curl ;;
    "lftp null") fresh_null; t=$(timed lftp -u anonymous,bench@ -e "$LFTP_SET; get big.bin -o $MEM/big.bin; bye" "$URL"); check_null lftp ;;
    "tessaray file") fresh; t=$(timed "$TY_DRIVER" 127.0.0.1 "$PORT" anonymous bench@ file big.bin "$WORK/out"); check_big tessaray ;;
    "tessaray many") fresh; t=$(timed "$TY_DRIVER" 127.0.0.1 "$PORT" anonymous bench@ folder many "$WORK/out"); check_many "$WORK/out/many" tessaray ;;
    "baseline file") fresh; t=$(timed "$BASELINE_DRIVER" 127.0.0.1 "$PORT" anonymous bench@ file big.bin "$WORK/out"); check_big baseline ;;
    "tessaray up") fresh_up; t=$(timed "$TY_DRIVER" 127.0.0.1 "$PORT" anonymous bench@ put up.bin "$WORK/up/up.bin"); check_up tessaray ;;
    "baseline up") fresh_up; t=$(timed "$BASELINE_DRIVER" 127.0.0.1 "$PORT" anonymous bench@ put up.bin "$WORK/up/up.bin"); check_up baseline ;;
    "curl up") fresh_up; t=$(timed curl -sS -T "$WORK/up/up.bin" "$URL/up.bin"); check_up curl ;;
    "lftp up") fresh_up; t=$(timed lftp -u anonymous,bench@ -e "$LFTP_SET; put $WORK/up/up.bin -o up.bin; bye" "$URL"); check_up lftp ;;
    "baseline many") fresh; t=$(timed "$BASELINE_DRIVER" 127.0.0.1 "$PORT" anonymous bench@ folder many "$WORK/out"); check_many "$WORK/out/many" baseline ;;
    "engine many") fresh; t=$(timed "$DRIVER" "$ADDRESS" anonymous bench@ folder many "$WORK/out"); check_many "$WORK/out/many" engine ;;
    "curl many") fresh; mkdir -p "$WORK/out/many"
        t=$(timed curl -sS --create-dirs -o "$WORK/out/many/f#1.bin" "$URL/many/f[001-$last].bin"); check_many "$WORK/out/many" curl ;;
    "lftp many") fresh; t=$(timed lftp -u anonymous,bench@ -e "$LFTP_SET; mirror --parallel=1 many $WORK/out/many; bye" "$URL"); check_many "$WORK/out/many" lftp ;;
    esac
    # The in-house drivers print the bytes and the seconds of the download
    # alone (start-up and log-in not counted).
    case "$1" in
    engine|tessaray|baseline) inner=$(awk '{ print $2 }' "$WORK/last.out") ;;
    *) inner=- ;;
    esac
    echo "$t $inner"
}

# Rounds of every download by every client; the order of the clients
# alternates from round to round, so that none always comes first after
# another's writing.
: >"$WORK/times"
r=1
while [ "$r" -le "$ROUNDS" ]; do
    base=""
    if [ -n "$BASELINE_DRIVER" ]; then base="baseline"; fi
    if [ $((r % 2)) -eq 1 ]; then order="engine tessaray $base curl lftp"; else order="lftp curl $base tessaray engine"; fi
    echo "== round $r of $ROUNDS ($order)"
    scenarios="file null many"
    if [ "$UPLOAD" != 0 ]; then scenarios="$scenarios up"; fi
    for scenario in $scenarios; do
        for client in $order; do
            case "$client $scenario" in
            "tessaray null"|"baseline null"|"engine up") continue ;;
            esac
            out=$(run_one "$client" "$scenario") || exit 1
            t=${out% *}
            echo "$scenario $client $r $out" >>"$WORK/times"
            printf '   %-5s %-7s %9.3f s\n' "$scenario" "$client" "$t"
        done
    done
    r=$((r + 1))
done

echo
python3 - "$WORK/times" "$BIG_MB" "$BIG_BYTES" "$SMALL_COUNT" "$SMALL_BYTES" <<'PY'
import statistics, sys
path, big_mb, big_bytes, small_count, small_bytes = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
times = {}
inner = {}
for line in open(path):
    scenario, client, rnd, seconds, alone = line.split()
    times.setdefault(scenario, {}).setdefault(client, {})[int(rnd)] = float(seconds)
    if alone != "-":
        inner.setdefault(scenario, {}).setdefault(client, {})[int(rnd)] = float(alone)
names = {"file": "%s MiB to a file" % big_mb, "null": "%s MiB to memory" % big_mb,
         "many": "%s x 4 KiB to a folder" % small_count, "up": "%s MiB upload" % big_mb}
size = {"file": big_bytes, "null": big_bytes, "many": small_bytes, "up": big_bytes}

def spread(values):
    # The spread as the range around the median, in per cent of the median.
    m = statistics.median(values)
    return m, min(values), max(values), 100.0 * (max(values) - min(values)) / 2 / m if m else 0.0

rounds = len(next(iter(next(iter(times.values())).values())))
print("Medians of %d rounds; spread = half the range (min to max), in %% of the median." % rounds)
print("%-24s %-7s %12s %22s %9s" % ("transfer", "client", "median MB/s", "min - max MB/s", "spread"))
for s in ("file", "null", "many", "up"):
    if s not in times:
        continue
    for c in ("engine", "tessaray", "baseline", "curl", "lftp"):
        if c not in times[s]:
            continue
        rates = [size[s] / 1e6 / t for t in times[s][c].values()]
        m, lo, hi, sp = spread(rates)
        print("%-24s %-7s %12.1f %10.1f - %9.1f %8.1f%%" % (names[s], c, m, lo, hi, sp))
print()
print("Engine's speed over the other client's, per round (the other's time over the engine's):")
print("%-24s %-12s %8s %16s %9s" % ("download", "ratio", "median", "min - max", "spread"))
ratios = {}
for s in ("file", "null", "many"):
    for c in ("curl", "lftp"):
        rs = [times[s][c][r] / times[s]["engine"][r] for r in times[s]["engine"]]
        m, lo, hi, sp = spread(rs)
        ratios[(s, c)] = (m, rs)
        print("%-24s %-12s %8.2f %7.2f - %6.2f %8.1f%%" % (names[s], "engine/" + c, m, lo, hi, sp))
print()
print("Tessaray's speed over the other client's, per round (the other's time over Tessaray's):")
print("%-24s %-14s %8s %16s %9s" % ("transfer", "ratio", "median", "min - max", "spread"))
for s in ("file", "many", "up"):
    if s not in times:
        continue
    for c in ("lftp", "curl", "engine", "baseline"):
        if c not in times[s]:
            continue
        rs = [times[s][c][r] / times[s]["tessaray"][r] for r in times[s]["tessaray"]]
        m, lo, hi, sp = spread(rs)
        ratios[(s, "tessaray/" + c)] = (m, rs)
        print("%-24s %-14s %8.2f %7.2f - %6.2f %8.1f%%" % (names[s], "tessaray/" + c, m, lo, hi, sp))
print()
print("The transfer alone, start-up and log-in not counted (as the drivers time it), per round:")
print("%-24s %-14s %8s %16s %9s" % ("download", "ratio", "median", "min - max", "spread"))
for s in ("file", "many", "up"):
    for c in ("engine", "baseline"):
        if c not in inner.get(s, {}) or "tessaray" not in inner.get(s, {}):
            continue
        rs = [inner[s][c][r] / inner[s]["tessaray"][r] for r in inner[s]["tessaray"]]
        m, lo, hi, sp = spread(rs)
        ratios[(s, "alone tessaray/" + c)] = (m, rs)
        print("%-24s %-14s %8.2f %7.2f - %6.2f %8.1f%%" % (names[s], "tessaray/" + c, m, lo, hi, sp))
print()
targets = [("file", "lftp", 1.1, "engine"), ("null", "curl", 1.1, "engine"), ("many", "lftp", 1.0, "engine"),
           ("file", "tessaray/lftp", 1.1, "tessaray"), ("file", "tessaray/engine", 1 / 1.1, "tessaray"),
           ("many", "tessaray/engine", 1 / 1.1, "tessaray")]
for s, c, goal, who in targets:
    m, rs = ratios[(s, c)]
    met = sum(1 for r in rs if r >= goal)
    other = c.split("/")[-1]
    print("Target %s/%s >= %.2f for %s: median %.2f, %s; met in %d of %d rounds"
          % (who, other, goal, names[s], m, "met" if m >= goal else "NOT met", met, len(rs)))
PY
echo "Times include log-in; the machine may be shared with other work, which widens the spread."
