#!/usr/bin/env bash
# Builds the program and runs it; arguments are passed to it (none: the demo scenario).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"

build="$root/build/release"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLAN_BUILD_TESTS=OFF \
      "${launcher[@]}" >/dev/null
cmake --build "$build" --target zorlan
if [ "$#" -eq 0 ]; then set -- --scenario "$root/Resources/Scenarios/demo.json"; fi
exec "$build/zorlan" "$@"
