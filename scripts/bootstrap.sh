#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
          libutf8proc-dev libssl-dev fonts-dejavu-core python3
          # the account folder: Qt Core and Network, the Secret Service keychain, and a session bus with an
          # unlockable keyring for its tests (libsecret is loaded at run time)
          qt6-base-dev qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus
          # the views: Qt's SVG support, the freedesktop icon theme the symbols come from, and a virtual display with
          # scripted input for the few tests that need real windows
          qt6-svg-dev adwaita-icon-theme xvfb xauth xdotool
          # the companion link's hub client
          qt6-websockets-dev)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "bootstrap: installing ${missing[*]}" >&2
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The account session's tests sign in against a local OpenID provider, and the companion link's tests connect to a
# local workspace hub: Node scripts pinned by their lock files to releases that run on Debian 12's own Node (18). A
# machine without Node gets Debian's nodejs and npm; a second run with unchanged lock files costs nothing.
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "bootstrap: installing Debian's nodejs and npm for the account provider tests" >&2
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
for scripts in "$root/Tests/ZorlanTests/Account/provider" "$root/Tests/ZorlanCompanionHubTests/hub"; do
    stamp="$scripts/node_modules/.zorlan-lock"
    if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 18 ]; then
        echo "bootstrap: node $(node --version) is older than the test scripts support (18); their tests will skip" >&2
        break
    elif ! cmp -s "$scripts/package-lock.json" "$stamp"; then
        echo "bootstrap: installing the Node packages of ${scripts#"$root"/}" >&2
        (cd "$scripts" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
        cp "$scripts/package-lock.json" "$stamp"
    fi
done
