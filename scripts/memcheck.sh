#!/usr/bin/env bash
# Runs the demo check (Tests/ZorlanAppTests/demo_under_xvfb.py: sign-in, panel, a new folder from two cards' menus,
# strip, chord, hand-over, quit) with the About panel, a card's menu and the settings opened and closed on the way,
# on the release build under valgrind's memcheck, and fails on any invalid read, write or free in the program's code
# or in Qt's. The address sanitizer of the test build cannot see what uninstrumented Qt code does with freed memory;
# valgrind can. Leaks are not checked.
# Takes several minutes. Run it after changing views, menus or the application entry.
#
# Extra arguments go to the demo check. The logs and pictures are kept in build/memcheck.
# Exits 77 when the demo check skips (what it needs is missing, as it says): then nothing ran under valgrind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh" >&2
# The demo check names what else it lacks, and skips.
if ! command -v valgrind >/dev/null 2>&1; then
    echo "memcheck.sh: valgrind is not installed (apt-get install valgrind)" >&2
    exit 1
fi

build="$root/build/release"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLAN_BUILD_TESTS=OFF \
      "${launcher[@]}" >/dev/null
cmake --build "$build" --target zorlan >&2

out="$root/build/memcheck"
rm -rf "$out"
mkdir -p "$out/screenshots"
valgrind=(valgrind --tool=memcheck --leak-check=no --track-origins=no --num-callers=40 --error-limit=no
          "--suppressions=$root/scripts/memcheck.supp" "--log-file=$out/valgrind.%p.log")
status=0
python3 -u "$root/Tests/ZorlanAppTests/demo_under_xvfb.py" --program "$build/zorlan" \
    --scenario "$root/Resources/Scenarios/demo.json" --screenshots "$out/screenshots" --root "$root" \
    --menus --slow 15 --wrap "${valgrind[*]}" "$@" | tee "$out/demo.log" || status=$?
if [ "$status" -eq 77 ]; then
    lacking=$(sed -n 's/^demo check skipped: \(.*\) missing .*/\1/p' "$out/demo.log" | head -n 1)
    echo "memcheck.sh: skipped, nothing ran under valgrind: the demo check cannot run without" \
         "${lacking:-what it names above} (scripts/bootstrap.sh installs them)" >&2
    exit 77
fi

# Only errors about memory the program may not touch count: invalid reads, writes and frees, and frees that do not
# match their allocation. Uninitialised values in the system's libraries are left to the suppressions.
errors=$(grep -hE '^==[0-9]+== (Invalid (read|write|free)|Mismatched free)' "$out"/valgrind.*.log 2>/dev/null || true)
if [ -n "$errors" ]; then
    echo "memcheck.sh: invalid memory accesses (the logs: $out/valgrind.*.log):" >&2
    grep -lE '^==[0-9]+== (Invalid (read|write|free)|Mismatched free)' "$out"/valgrind.*.log >&2
    echo "$errors" | sort | uniq -c >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "memcheck.sh: the demo check failed under valgrind (status $status); the logs: $out/valgrind.*.log" >&2
    exit "$status"
fi
echo "memcheck.sh: no invalid reads, writes or frees in $(ls "$out"/valgrind.*.log | wc -l) process(es)"
