#!/usr/bin/env bash
# Builds the program and opens the stand-in desktop on the demo scenario. Arguments go to the program:
# --scenario FILE opens another scenario, --diagnostics prints the snapshot of what the program sees instead, --help
# says more.
# Without a display it says how to run it on a virtual one (xvfb-run -a ./scripts/run.sh, or Qt's VNC platform).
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
scenario_given=no
for argument in "$@"; do
    case "$argument" in --scenario | --scenario=* | -h | --help) scenario_given=yes ;; esac
done
if [ "$scenario_given" = no ]; then set -- "$@" --scenario "$root/Resources/Scenarios/demo.json"; fi
exec "$build/zorlan" "$@"
