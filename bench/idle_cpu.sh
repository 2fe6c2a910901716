#!/bin/sh
# Both programs at rest: the per cent of one core each uses while its
# windows are open and nothing happens (target: under 1 %).
#   - Tessaray: the local viewer, an FTP site's viewer (vsftpd) and a shell
#     site's viewer (the rexec fixture of the tests);
#   - Brimfile: its main window connected to vsftpd, and a second window.
# Each runs on a desktop of its own as the journeys start it (Xvfb, openbox,
# a session bus, a fresh HOME), is left alone SETTLE seconds (10) once every
# window shows its files, then its CPU time (all threads) is read over
# ROUNDS (5) windows of SECONDS_PER_ROUND (30) seconds; prints each round,
# the median, the busiest threads and the X server's share for reference.
#
#   bench/idle_cpu.sh                  # from the repository root
#   bench/idle_cpu.sh tessaray         # one program only
#
# Builds both programs in build-bench/ (BUILD_DIR overrides; set TESSARAY
# and BRIMFILE to measure binaries built elsewhere). Needs what the journeys
# need (scripts/install-deps test). Not a test: nothing here runs in CI.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3
ONLY=${1:-}
case "$ONLY" in
"" | tessaray | brimfile | brimfile-refused) ;;
*) echo "usage: bench/idle_cpu.sh [tessaray|brimfile|brimfile-refused]" >&2; exit 2 ;;
esac

if [ -z "${TESSARAY:-}" ] || [ -z "${BRIMFILE:-}" ]; then
    echo "== building in $BUILD_DIR"
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTY_BENCH=ON >/dev/null
    cmake --build "$BUILD_DIR" --target tessaray brimfile >"${TMPDIR:-/tmp}/idle-cpu-build.log" 2>&1 ||
        { cat "${TMPDIR:-/tmp}/idle-cpu-build.log" >&2; exit 1; }
fi
TESSARAY=${TESSARAY:-$(find "$BUILD_DIR" -maxdepth 2 -type f -name tessaray -perm -u+x | head -1)}
BRIMFILE=${BRIMFILE:-$(find "$BUILD_DIR" -maxdepth 2 -type f -name brimfile -perm -u+x | head -1)}

# Each program in a process of its own: the accessibility tree is read
# through one session bus per process.
status=0
for program in tessaray brimfile brimfile-refused; do
    [ -z "$ONLY" ] || [ "$ONLY" = "$program" ] || continue
    if [ "$program" = tessaray ]; then binary=$TESSARAY; kind=tessaray; else binary=$BRIMFILE; kind=brimfile; fi
    [ -x "$binary" ] || { echo "idle_cpu: no $kind binary (looked in $BUILD_DIR)" >&2; exit 1; }
    "$PYTHON" "$ROOT/bench/idle_cpu.py" --source "$ROOT" --only "$program" "--$kind" "$binary" || status=1
done
exit $status
