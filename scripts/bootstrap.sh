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

# The account session's tests sign in against a local OpenID provider, a Node script pinned by its lock file to a
# release that runs on Debian 12's own Node (18). A machine without Node gets Debian's nodejs and npm; a second run
# with an unchanged lock file costs nothing.
provider="$(cd "$(dirname "$0")/.." && pwd)/Tests/ZorlanTests/Account/provider"
stamp="$provider/node_modules/.zorlan-lock"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "bootstrap: installing Debian's nodejs and npm for the account provider tests" >&2
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 18 ]; then
    echo "bootstrap: node $(node --version) is older than the test provider supports (18); its tests will skip" >&2
elif ! cmp -s "$provider/package-lock.json" "$stamp"; then
    echo "bootstrap: installing the test provider's Node packages" >&2
    (cd "$provider" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$provider/package-lock.json" "$stamp"
fi
