#!/bin/sh
# The FTP listing tokenizer on a 100,000-line UNIX listing (see README.md).
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target ftp_listing_bench >/dev/null
exec "$BUILD_DIR/bench/ftp_listing_bench" "$@"
