#!/usr/bin/env bash
# Cross-builds farlift.exe with mingw-w64 and runs the end-to-end tests against it under wine.
#   check_windows.sh SOURCE_DIR BUILD_DIR TESTS
set -euo pipefail
source_dir=$1
build=$(realpath -m "$2")
tests=$3

for tool in x86_64-w64-mingw32-g++ wine; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: the Windows check needs $tool: run tools/install-test-tools" >&2; exit 1; }
done
cmake -S "$source_dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# The wine prefix made ready before the runs start, and one wine server kept for the whole
# suite: a server that restarts after setting up a prefix, or exits when idle just as a run
# connects, drops that run with "wine client error" and status 1.
export WINEDEBUG=-all
wineboot --init >/dev/null 2>&1
wineserver --wait
wineserver --persistent
trap 'wineserver --kill' EXIT
FARLIFT_EXE="$build/farlift.exe" "$tests" --gtest_filter='Cli.*:Windows.*'
