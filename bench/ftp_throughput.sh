#!/bin/sh
# Download throughput of Brimfile's FTP engine against curl and lftp, all
# three against the same local vsftpd, in one go:
#   - a 1 GiB file into a folder,
#   - the same file into /dev/null,
#   - a folder of 500 files of 4 KiB into a folder.
# Prints MB/s for each client and the engine's ratio to each other client.
#
#   bench/ftp_throughput.sh            # from the repository root
#
# Builds the driver in build-bench/ (BUILD_DIR overrides) with -DTY_BENCH=ON.
# Needs vsftpd, curl and lftp (scripts/install-deps installs them) and about
# 3 GiB of free space in $TMPDIR. Not a test: nothing here runs in CI.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
BIG_MB=${BIG_MB:-1024}
SMALL_COUNT=${SMALL_COUNT:-500}

for tool in vsftpd curl lftp python3; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
        echo "ftp_throughput: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    fi
done
VSFTPD=$(command -v vsftpd || echo /usr/sbin/vsftpd)

echo "== building the driver in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTY_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target ftp_bench_driver >"${TMPDIR:-/tmp}/ftp-bench-build.log" 2>&1 || { cat "${TMPDIR:-/tmp}/ftp-bench-build.log" >&2; exit 1; }
DRIVER="$BUILD_DIR/bench/ftp_bench_driver"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ftp-bench-XXXXXX")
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
head -c $((BIG_MB * 1024 * 1024)) /dev/zero >"$WORK/root/big.bin"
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
sed -e "s|@PORT@|$PORT|" -e "s|@ROOT@|$WORK/root|" -e "s|@EMPTY@|$WORK/empty|" -e "s|@LOG@|$WORK/vsftpd.log|" \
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
    "$@" >/dev/null 2>"$WORK/last.err" || { cat "$WORK/last.err" >&2; echo "ftp_throughput: failed: $*" >&2; exit 1; }
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'

}
fresh() { rm -rf "$WORK/out"; mkdir -p "$WORK/out"; sync; }
check_big() {
    size=$(stat -c %s "$WORK/out/big.bin")
    [ "$size" -eq $((BIG_MB * 1024 * 1024)) ] || { echo "ftp_throughput: $1 wrote $size bytes" >&2; exit 1; }
}
check_many() {
    count=$(find "$1" -type f | wc -l)
    [ "$count" -eq "$SMALL_COUNT" ] || { echo "ftp_throughput: $2 wrote $count files" >&2; exit 1; }
}

BIG_BYTES=$((BIG_MB * 1024 * 1024))
SMALL_BYTES=$((SMALL_COUNT * 4096))
LFTP_SET="set ftp:passive-mode on; set xfer:clobber on; set net:max-retries 1; set cmd:fail-exit yes"

echo "== 1: $BIG_MB MiB into a file"
fresh; t_engine_file=$(timed "$DRIVER" "$ADDRESS" anonymous bench@ file big.bin "$WORK/out"); check_big engine
fresh; t_curl_file=$(timed curl -sS -o "$WORK/out/big.bin" "$URL/big.bin"); check_big curl
fresh; t_lftp_file=$(timed lftp -u anonymous,bench@ -e "$LFTP_SET; get big.bin -o $WORK/out/big.bin; bye" "$URL"); check_big lftp

echo "== 2: $BIG_MB MiB into /dev/null"
fresh; t_engine_null=$(timed "$DRIVER" "$ADDRESS" anonymous bench@ null big.bin /dev/null)
t_curl_null=$(timed curl -sS -o /dev/null "$URL/big.bin")
t_lftp_null=$(timed lftp -u anonymous,bench@ -e "$LFTP_SET; get big.bin -o /dev/null; bye" "$URL")

echo "== 3: $SMALL_COUNT files of 4 KiB into a folder"
fresh; t_engine_many=$(timed "$DRIVER" "$ADDRESS" anonymous bench@ folder many "$WORK/out"); check_many "$WORK/out/many" engine
last=$(printf %03d "$SMALL_COUNT")
fresh; mkdir -p "$WORK/out/many"
t_curl_many=$(timed curl -sS --create-dirs -o "$WORK/out/many/f#1.bin" "$URL/many/f[001-$last].bin"); check_many "$WORK/out/many" curl
fresh; t_lftp_many=$(timed lftp -u anonymous,bench@ -e "$LFTP_SET; mirror --parallel=1 many $WORK/out/many; bye" "$URL"); check_many "$WORK/out/many" lftp

rate() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.3f", n / 1000000 / t }'; }
# The engine's speed over another client's: that client's time over the engine's.
ratio() { awk -v e="$1" -v o="$2" 'BEGIN { printf "%.3f", o / e }'; }

echo
printf '%-26s %12s %12s %12s %14s %14s\n' "download" "engine MB/s" "curl MB/s" "lftp MB/s" "engine/curl" "engine/lftp"
row() {
    printf '%-26s %12.1f %12.1f %12.1f %14.2f %14.2f\n' "$1" \
        "$(rate "$2" "$3")" "$(rate "$2" "$4")" "$(rate "$2" "$5")" "$(ratio "$3" "$4")" "$(ratio "$3" "$5")"
}
row "$BIG_MB MiB to a file" "$BIG_BYTES" "$t_engine_file" "$t_curl_file" "$t_lftp_file"
row "$BIG_MB MiB to /dev/null" "$BIG_BYTES" "$t_engine_null" "$t_curl_null" "$t_lftp_null"
row "$SMALL_COUNT x 4 KiB to a folder" "$SMALL_BYTES" "$t_engine_many" "$t_curl_many" "$t_lftp_many"
echo
echo "Targets: engine/lftp >= 1 to a file, engine/curl >= 1 to /dev/null (ratios are speed ratios; times include log-in)."
