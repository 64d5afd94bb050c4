#!/usr/bin/env bash
# Checks the module layering, builds every module and test with the sanitizers and warnings as errors, then runs
# the whole suite (the real-input view tests under Xvfb when it is installed) and says where the screenshots are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
# Includes that break the module dependencies compile anyway (every module sees all of Sources/): refuse them first.
python3 "$root/scripts/check-layering.py"
python3 "$root/scripts/check-batch-names.py"

build="$root/build/test"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Line tables are all the sanitizers' reports need, and full debug information costs a tenth of the build.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DZORLAN_SANITIZE=ON \
      -DZORLAN_WERROR=ON -DZORLAN_UNITY_BUILD=ON \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${launcher[@]}" >/dev/null
ln -sf "$build/compile_commands.json" "$root/compile_commands.json"
cmake --build "$build"
cd "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --output-on-failure -j"$(nproc)" "$@" || status=$?
# The real-input view tests need a virtual X server and xdotool (CTest's *.realInput entries).
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
    echo "Real-input tests skipped: xvfb-run (Xvfb) or xdotool is not installed (scripts/bootstrap.sh installs both)."
fi
echo "Screenshots of the views: $build/screenshots"
exit "$status"
