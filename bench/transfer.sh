#!/bin/sh
# The local disk site's copy against cp -a (see README.md).
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target transfer_bench >/dev/null
exec "$BUILD_DIR/bench/transfer_bench" "$@"
