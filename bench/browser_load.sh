#!/bin/sh
# The column browser opening a folder of 100,000 files (see README.md).
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target browser_load_bench >/dev/null
exec env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/browser_load_bench" "$@"
