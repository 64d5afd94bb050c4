#!/usr/bin/env bash
# Builds the foundation's tests with ThreadSanitizer (instead of the address and undefined-behaviour sanitizers,
# which cannot be combined with it) and runs them; any reported race fails the run. Arguments go to the test
# binary, e.g. --gtest_filter='BackgroundExecutorTest.*'.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"

build="$root/build/tsan"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DZORLAN_SANITIZE=OFF \
      -DZORLAN_WERROR=ON -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${ZORLAN_JOBS:-$(nproc)}" --target ZorlanFoundationTests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$build/ZorlanFoundationTests" "$@"
