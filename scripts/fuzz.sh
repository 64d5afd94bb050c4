#!/usr/bin/env bash
# Fuzzes one target with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer:
#   scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options…]
# TARGET is a fuzz/ target (Scenario, StripState, … or ScenarioFuzzer); SECONDS defaults to 60. The run starts from
# the target's corpus under fuzz/corpus and keeps what it finds in build/fuzz/findings/TARGET (new inputs in corpus/,
# crashers as crash-…); fuzz/README.md says how to fold them into fuzz/corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$#" -lt 1 ]; then
    echo "usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options…]" >&2
    exit 2
fi
name=${1%Fuzzer}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
if [ ! -f "$root/fuzz/${name}Fuzzer.cpp" ]; then
    echo "fuzz.sh: no target $name (see fuzz/*Fuzzer.cpp)" >&2
    exit 2
fi

# Debian 12's clang 14 cannot read libstdc++ 12's <expected>; clang 19 can, and libclang-rt-19-dev ships libFuzzer.
"$root/scripts/bootstrap.sh"
packages=(clang-19 libclang-rt-19-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "fuzz.sh: installing ${missing[*]}" >&2
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build="$root/build/fuzz"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
flags="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER=clang++-19 \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DZORLAN_BUILD_TESTS=OFF -DZORLAN_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-4}" --target "${name}Fuzzer"

findings="$build/findings/$name"
mkdir -p "$findings/corpus"
cd "$findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# New inputs go to the run's own corpus folder; the kept corpus is only read.
exec "$build/fuzz/${name}Fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$findings/corpus" "$root/fuzz/corpus/$name"
