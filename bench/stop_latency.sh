#!/bin/sh
# How long Stop takes: for each wait a user can stop, the time from the stop
# to the end of the operation, measured by the tests that stop it against the
# tests' own hostile servers (tests/fixtures/ftp/fault_ftpd.py and the rexec
# fixture): a server that stalls the data, freezes before a reply, or lists
# folders without end. Each wait is run ROUNDS times (default 5); the table
# gives the median and the longest time of each against the target of 1 s.
#
#   bench/stop_latency.sh              # from the repository root
#
# Uses the test programs of BUILD_DIR (default build/, built here when
# needed). The tests' own limits stay generous (they must pass on a busy
# machine); this is where the second is measured. Not a test: nothing here
# runs in CI. Exits 1 when a median is over the target.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
ROUNDS=${ROUNDS:-5}
TARGET_MS=${TARGET_MS:-1000}

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DTY_ASAN=OFF -DTY_TSAN=OFF >/dev/null
fi
echo "== building the test programs in $BUILD_DIR"
log=$(mktemp "${TMPDIR:-/tmp}/stop-latency-XXXXXX")
trap 'rm -f "$log"' EXIT INT TERM
cmake --build "$BUILD_DIR" --target test_brimfile_engine test_remote_ftp test_remote_shell >"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }

# program|test program|the tests that stop waits
RUNS="Brimfile|test_brimfile_engine|CFtpConnectionConnect.AStopRequestEndsAConnectThatHangs:FaultServer.DownloadsEndAsTheTableSays:FaultServer.AFrozenControlConnectionEndsByStopOrTimeOut:FaultServer.WalksOfFoldersWithoutEndStopAtTheDepthLimit
Tessaray FTP|test_remote_ftp|FtpFaultServer.DownloadsNeverLeaveAWrongFileUnderTheRealName:FtpFaultServer.WalksOfFoldersWithoutEndStopAtTheDepthLimitOrWhenStopped:CancelTest.AStopOrTheTimeOutEndsThePoolsCheckOfAConnection:CancelTest.AStopEndsAConnectThePeerNeverAnswers:CancelTest.AStopEndsTheWaitForAGreetingThatNeverComes:ServerCopy.AStopEndsACopyBetweenTwoBusyServers
Tessaray shell|test_remote_shell|ShellFaults.DownloadsNeverLeaveAWrongFileUnderTheRealName:ShellFaults.WalksStopAtTheDepthLimitOrWhenStopped:ShellSessionStep.TheProbeOfAnIdleSessionEndsWithStopOrTheTimeOut:ShellSessionStep.TheCleanUpAfterAStopEndsWithASecondStopOrTheTimeOut"

echo "$RUNS" | while IFS='|' read -r program binary filter; do
    echo "== $program: $ROUNDS rounds of $binary" >&2
    "$BUILD_DIR/tests/$binary" --gtest_filter="$filter" --gtest_repeat="$ROUNDS" >"$log.out" 2>&1 ||
        { tail -40 "$log.out" >&2; echo "stop_latency: $binary failed" >&2; rm -f "$log.out"; exit 1; }
    sed -n "s/^\(.*[^ ]\) *stop: \([0-9][0-9]*\) ms\$/$program|\1|\2/p" "$log.out"
    rm -f "$log.out"
done >"$log"

python3 - "$log" "$TARGET_MS" <<'EOF'
import re
import statistics
import sys

path, target = sys.argv[1], int(sys.argv[2])
times = {}
for line in open(path):
    program, case, ms = line.rstrip("\n").split("|")
    # The row's name is the wait; the rest of the test's line (result, what
    # was left) is the same in every round.
    case = re.split(r"\s+(result|error) ", case)[0].strip()
    case = re.sub(r"^(FTP|Shell)\s+", "", case).rstrip(", ")
    kind = ("connect" if case.startswith("connect") else "greeting" if "greeting" in case else
            "pool check" if "pool check" in case else "clean-up" if "clean-up" in case else
            "server to server" if "server to server" in case else
            "listing" if "walk" in case.lower() or "stopped" in case else
            "data stall" if "stall" in case else "reply")
    if program == "Tessaray shell" and kind == "data stall":
        kind = "stream stall"
    times.setdefault((program, kind, case), []).append(int(ms))
if not times:
    sys.exit("stop_latency: the tests printed no stop times")
rows = [("program", "wait", "case", "runs", "median ms", "max ms", "target")]
over = 0
for (program, kind, case), values in sorted(times.items()):
    median = statistics.median(values)
    over += median > target
    rows.append((program, kind, case, str(len(values)), "%.0f" % median, str(max(values)),
                 "ok" if median <= target else "OVER %d ms" % target))
widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
for r in rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
print("stop_latency: %d of %d waits over the target of %d ms (median)" % (over, len(times), target))
sys.exit(1 if over else 0)
EOF
