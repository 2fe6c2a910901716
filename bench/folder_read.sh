#!/bin/sh
# Folder read of the local disk site against ls -l and find (see README.md).
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target folder_read_bench >/dev/null
exec env LC_ALL=C.UTF-8 "$BUILD_DIR/bench/folder_read_bench" "$@"
