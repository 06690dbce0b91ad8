#!/usr/bin/env bash
# Cross-builds farlift.exe with mingw-w64 and runs the end-to-end tests against it under wine.
#   check_windows.sh SOURCE_DIR BUILD_DIR TESTS
# wine runs in a prefix of its own, made in a temporary folder and removed at the end, with a
# wine server of its own: the user's prefix and the wine programs running on it are never
# touched. Every wait is bounded.
set -euo pipefail
source_dir=$1
build=$(realpath -m "$2")
tests=$3

for tool in x86_64-w64-mingw32-g++ wine wineserver wineboot; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: the Windows check needs $tool: run tools/install-test-tools" >&2; exit 1; }
done
cmake -S "$source_dir" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    timeout 30 wineserver --kill 2>/dev/null || true # the server of this prefix only
    rm -rf "$work"
}
trap cleanup EXIT

# Runs the rest of the line for at most $1 seconds, and says so when it timed out.
bounded() {
    local seconds=$1 what=$2 status=0
    shift 2
    timeout "$seconds" "$@" || status=$?
    [ "$status" -ne 124 ] || echo "FAIL: timed out after $seconds s: $what" >&2
    return "$status"
}

# The prefix made ready before the runs start, and one wine server kept for the whole suite: a
# server that restarts after setting up a prefix, or exits when idle just as a run connects,
# drops that run with "wine client error" and status 1.
bounded 300 "wine to set up a prefix of its own" wineboot --init >/dev/null 2>&1
bounded 120 "the new prefix's wine server to settle" wineserver --wait
wineserver --persistent
FARLIFT_EXE="$build/farlift.exe" bounded 1200 "the Windows suite" "$tests" --gtest_filter='Cli.*:Windows.*'
