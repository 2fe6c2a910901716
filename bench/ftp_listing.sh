#!/bin/sh
# Remote listings into reps on a 100,000-line listing (see README.md): each
# round is a process of its own (so that every first load meets memory the
# process never used); the medians of the rounds are printed at the end.
# Then the same number of entries end to end over loopback: a listing of
# LINES files of random names and sizes from the scripted server, listed by
# Tessaray's FTP site (from the LIST to the folder's entries) and by
# Brimfile's engine, side by side in alternating ABBA rounds (E2E_ROUNDS,
# 5); target: Tessaray within 1.1 times the engine's time. Both sides'
# entries are checked against the listing, name and size, after each run.
# TESSARAY_DRIVER runs another build of Tessaray's driver; BASELINE_DRIVER
# (e.g. one built from an earlier revision) adds it to the same rounds as
# the client "baseline", and the summary prints Tessaray's ratio to it.
#
# bench/ftp_listing.sh [LINES [ROUNDS]]      (ROUNDS=0: end to end only)
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
LINES=${1:-100000}
ROUNDS=${2:-5}
E2E_ROUNDS=${E2E_ROUNDS:-5}
E2E_TARGET=1.1
TESSARAY_DRIVER=${TESSARAY_DRIVER:-$BUILD_DIR/bench/tessaray_ftp_bench_driver}
BASELINE_DRIVER=${BASELINE_DRIVER:-}
. bench/abba.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target ftp_listing_bench ftp_bench_driver tessaray_ftp_bench_driver >/dev/null
out=$(mktemp)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ftp-listing-bench-XXXXXX")
chmod 755 "$WORK"
SERVER_PID=""
cleanup() {
    if [ -n "$SERVER_PID" ]; then
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
    exec 3>&- 2>/dev/null || true
    rm -rf "$WORK" "$out"
}
trap cleanup EXIT INT TERM
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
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

[ "$E2E_ROUNDS" -gt 0 ] || exit 0
echo
echo "== end to end: a listing of $LINES random entries over loopback, $E2E_ROUNDS ABBA rounds"
# Random names (letters, digits, punctuation, inner spaces, UTF-8 letters),
# sizes, modes, owners and times of this year and of years before, served
# by the scripted server as fast as it sends a file.
mkdir -p "$WORK/root/many"
python3 - "$WORK/listing" "$LINES" "$WORK/expected" <<'PY'
import random, sys
listing, count, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random()
letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+,=@~"
accented = "\u00e9\u00fc\u00f1\u00e5\u00df\u4e2d"
months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
owners = ["ann", "bob", "carol", "www-data", "u1234567"]
modes = ["-rw-r--r--", "-rwxr-xr-x", "-rw-------", "-r--r--r--", "-rw-rw-r--"]
names = set()
with open(listing, "wb") as out, open(expected, "w", encoding="utf-8") as want:
    out.write(b"total %d\r\n" % (count * 4))
    while len(names) < count:
        n = rng.randint(1, 60)
        name = "".join(rng.choice(letters) if rng.random() > 0.03 else rng.choice(accented) for _ in range(n))
        if n > 2 and rng.random() < 0.2:
            i = rng.randint(1, n - 2)
            name = name[:i] + " " + name[i + 1:]
        if name in names or name[0] in "-. ":
            continue
        names.add(name)
        size = rng.choice((0, rng.randint(1, 999), rng.randint(1000, 10**7), rng.randint(10**7, 10**11)))
        when = "%02d:%02d" % (rng.randint(0, 23), rng.randint(0, 59)) if rng.random() < 0.5 else " %d" % rng.randint(1990, 2025)
        line = "%s %4d %-8s %-8s %12d %s %2d %5s %s\r\n" % (
            rng.choice(modes), rng.randint(1, 20), rng.choice(owners), rng.choice(owners), size,
            rng.choice(months), rng.randint(1, 28), when, name)
        out.write(line.encode("utf-8"))
        want.write("%s %d\n" % (name, size))
PY
LC_ALL=C sort "$WORK/expected" -o "$WORK/expected"
printf '{"root": "%s", "list_file": "%s"}\n' "$WORK/root" "$WORK/listing" >"$WORK/script.json"
# The server stops when its input closes: it reads a pipe that this shell
# holds open (descriptor 3) until it ends.
mkfifo "$WORK/hold"
/usr/bin/python3 tests/fixtures/ftp/scripted_ftpd.py "$WORK/script.json" <"$WORK/hold" >"$WORK/port" 2>"$WORK/server.out" &
SERVER_PID=$!
exec 3>"$WORK/hold"
tries=0
until [ -s "$WORK/port" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 400 ] || { echo "ftp_listing: the scripted server did not start" >&2; cat "$WORK/server.out" >&2; exit 1; }
    sleep 0.05
done
PORT=$(head -n 1 "$WORK/port")

# One run; prints its seconds. The entries it made are checked against the
# folder (outside the time).
run_one() {
    case "$1" in
    engine) got=$("$BUILD_DIR/bench/ftp_bench_driver" "127.0.0.1:$PORT" test secret list many "$WORK/listed") ;;
    tessaray) got=$("$TESSARAY_DRIVER" 127.0.0.1 "$PORT" test secret list many "$WORK/listed") ;;
    baseline) got=$("$BASELINE_DRIVER" 127.0.0.1 "$PORT" test secret list many "$WORK/listed") ;;
    esac
    count=${got% *}
    # The engine's list starts with its entry for the parent folder.
    want=$LINES
    [ "$1" != engine ] || want=$((LINES + 1))
    [ "$count" -eq "$want" ] || { echo "ftp_listing: $1 made $count entries, not $want" >&2; exit 1; }
    LC_ALL=C sort "$WORK/listed" -o "$WORK/listed"
    cmp -s "$WORK/expected" "$WORK/listed" || {
        echo "ftp_listing: $1 made other entries than the listing holds (expected, made):" >&2
        diff "$WORK/expected" "$WORK/listed" | head -10 >&2
        exit 1
    }
    echo "${got#* }"
}

# One round: the clients in the round's order.
run_round() {
    for who in $2; do
        t=$(run_one "$who") || exit 1
        echo "$who $1 $t" >>"$WORK/times"
        printf '   %-9s %9.3f s %12.0f entries/s\n' "$who" "$t" "$(echo "$LINES $t" | awk '{ print $1 / $2 }')"
    done
    awk -v r="$1" '$2 == r { t[$1] += $3 }
        END {
            printf "   round %d: engine %.3f s, Tessaray %.3f s, Tessaray/engine %.3f", r, t["engine"], t["tessaray"], t["tessaray"] / t["engine"]
            if ("baseline" in t) printf ", baseline %.3f s, Tessaray/baseline %.3f", t["baseline"], t["tessaray"] / t["baseline"]
            printf "\n"
        }' "$WORK/times"
}

: >"$WORK/times"
clients="engine tessaray"
[ -z "$BASELINE_DRIVER" ] || clients="engine tessaray baseline"
abba_rounds "$E2E_ROUNDS" "$clients" "" run_round
echo "medians of $E2E_ROUNDS rounds (two runs of each a round):"
awk -v target="$E2E_TARGET" -v lines="$LINES" '
    function median(a, n,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    $1 == "engine" { e[$2] += $3 }
    $1 == "tessaray" { t[$2] += $3 }
    $1 == "baseline" { b[$2] += $3 }
    END {
        n = 0; met = 0; bmet = 0
        for (r in e) {
            n++; ee[n] = e[r]; tt[n] = t[r]; q[n] = t[r] / e[r]; if (q[n] <= target) met++
            if (r in b) { bb[n] = b[r]; bq[n] = b[r] / e[r]; tb[n] = t[r] / b[r]; if (bq[n] <= target) bmet++ }
        }
        me = median(ee, n); mt = median(tt, n); mq = median(q, n)
        printf "   engine   %8.3f s %12.0f entries/s\n", me / 2, 2 * lines / me
        printf "   Tessaray %8.3f s %12.0f entries/s\n", mt / 2, 2 * lines / mt
        if (n in bb) {
            mb = median(bb, n)
            printf "   baseline %8.3f s %12.0f entries/s\n", mb / 2, 2 * lines / mb
        }
        printf "   Tessaray/engine %.3f (target %s: %s; met in %d of %d rounds)\n", mq, target, (mq <= target ? "met" : "MISSED"), met, n
        if (n in bb) {
            printf "   baseline/engine %.3f (met in %d of %d rounds)\n", median(bq, n), bmet, n
            printf "   Tessaray/baseline %.3f\n", median(tb, n)
        }
    }' "$WORK/times"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
