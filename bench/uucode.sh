#!/bin/sh
# The shell sessions' uuencode stream code against uuencode and uudecode (see README.md).
set -eu
cd "$(dirname "$0")/.."
for tool in uuencode uudecode; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "uucode.sh: $tool is missing (sharutils; scripts/install-deps test installs it)" >&2
        exit 1
    }
done
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target uucode_bench >/dev/null
exec "$BUILD_DIR/bench/uucode_bench" "$@"
