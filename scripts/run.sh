#!/usr/bin/env bash
# Builds the program and runs it in the stand-in desktop on the demo scenario. Arguments go to the program:
# --scenario FILE opens another scenario, --diagnostics prints the snapshot of what the program sees instead, --help
# says more.
#
# The program runs on a private session bus with a throwaway keyring, HOME and data folders (scripts/with-keyring.sh),
# so nothing of yours is read or changed; the scenario's documents are made in that HOME (scripts/scenario-files.py). Where Node and the account tests' packages are installed, the account tests'
# local OpenID provider runs beside it and the program signs in against it (ZORLAN_ACCOUNT_BASE_URL); without Node
# it says so, and «Войти» has no service to reach.
# Without a display it says how to run it on a virtual one (xvfb-run -a ./scripts/run.sh, or Qt's VNC platform).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Only the program writes on standard output (the snapshot of --diagnostics is piped); the set-up and the build
# report on standard error.
"$root/scripts/bootstrap.sh" >&2

build="$root/build/release"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLAN_BUILD_TESTS=OFF \
      "${launcher[@]}" >/dev/null
cmake --build "$build" --target zorlan >&2
scenario_given=no
only_prints=no
for argument in "$@"; do
    case "$argument" in
        --scenario | --scenario=*) scenario_given=yes ;;
        -h | --help) scenario_given=yes only_prints=yes ;;
        --diagnostics) only_prints=yes ;;
    esac
done
if [ "$scenario_given" = no ]; then set -- "$@" --scenario "$root/Resources/Scenarios/demo.json"; fi
# The snapshot and the usage need neither a keyring nor an account service.
if [ "$only_prints" = yes ]; then exec "$build/zorlan" "$@"; fi

provider="$root/Tests/ZorlanTests/Account/provider"
if ! command -v node >/dev/null 2>&1; then
    echo "run.sh: node is not installed, so the local account service does not run; signing in will fail." >&2
elif [ ! -f "$provider/node_modules/oidc-provider/package.json" ]; then
    echo "run.sh: the local account service's packages are missing (scripts/bootstrap.sh installs them with npm ci);" \
         "signing in will fail." >&2
else
    # The provider ends when its standard input closes: this script holds the pipe's writing end, and so does the
    # program it becomes, so the provider lives exactly as long as the program.
    folder=$(mktemp -d)
    mkfifo "$folder/stdin"
    (cd "$provider" && exec node provider.mjs <"$folder/stdin" >"$folder/out" 2>"$folder/err") &
    exec 3>"$folder/stdin"
    port=
    for _ in $(seq 200); do
        port=$(sed -n 's/^PORT //p' "$folder/out")
        [ -n "$port" ] && break
        sleep 0.1
    done
    if [ -n "$port" ]; then
        export ZORLAN_ACCOUNT_BASE_URL="http://127.0.0.1:$port"
        echo "run.sh: the local account service answers at $ZORLAN_ACCOUNT_BASE_URL" >&2
    else
        echo "run.sh: the local account service did not start: $(cat "$folder/err")" >&2
    fi
    rm -rf "$folder"
fi
# The scenario's documents ("~/…") are made in the throwaway home, so that the program finds them on disk.
scenario=
previous=
for argument in "$@"; do
    case "$argument" in --scenario=*) scenario=${argument#--scenario=} ;; esac
    [ "$previous" = --scenario ] && scenario=$argument
    previous=$argument
done
exec "$root/scripts/with-keyring.sh" sh -c 'python3 "$1" "$2" && shift 2 && exec "$@"' sh \
    "$root/scripts/scenario-files.py" "$scenario" "$build/zorlan" "$@"
