#!/bin/sh
# Shell-site uploads and downloads on the rexec fixture against uuencode,
# uudecode and the shell's here-document (see README.md).
set -eu
cd "$(dirname "$0")/.."
for tool in uuencode uudecode gzip python3 dash; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "shell_transfer.sh: $tool is missing (scripts/install-deps test installs it)" >&2
        exit 1
    }
done
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DTY_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target shell_transfer_bench >/dev/null
exec "$BUILD_DIR/bench/shell_transfer_bench" "$(pwd)" "$@"
