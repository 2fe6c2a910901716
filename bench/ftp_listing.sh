#!/bin/sh
# Remote listings into reps on a 100,000-line listing (see README.md): each
# round is a process of its own (so that every first load meets memory the
# process never used); the medians of the rounds are printed at the end.
#
# bench/ftp_listing.sh [LINES [ROUNDS]]
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
LINES=${1:-100000}
ROUNDS=${2:-5}
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target ftp_listing_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
i=1
while [ "$i" -le "$ROUNDS" ]; do
    echo "round $i of $ROUNDS"
    "$BUILD_DIR/bench/ftp_listing_bench" "$LINES" | tee -a "$out"
    i=$((i + 1))
done
echo
echo "medians of $ROUNDS rounds:"
# The entries per second of each line (the figure before "entries/s"), and
# the microseconds per fresh page.
awk '
    function add(label, value) { if (!(label in v)) names[++n] = label; v[label] = v[label] " " value }
    / entries\/s$/ { label = substr($0, 1, 48); sub(/ +$/, "", label); add(label, $(NF - 1)) }
    / us\/page$/ { add("touching fresh pages alone (us/page)", $(NF - 1)) }
    END {
        for (k = 1; k <= n; k++) {
            label = names[k]
            m = split(v[label], a, " ")
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
            median = m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
            printf "%-48s %14.1f\n", label, median
        }
    }' "$out"
