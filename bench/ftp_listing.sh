#!/bin/sh
# The FTP listing tokenizer on a 100,000-line UNIX listing (see README.md).
# Built at -O2 (RelWithDebInfo): gcc 12 at -O3 stops on false warnings in
# the shell-site code that the tokenizer's library holds.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench-o2}
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target ftp_listing_bench >/dev/null
exec "$BUILD_DIR/bench/ftp_listing_bench" "$@"
