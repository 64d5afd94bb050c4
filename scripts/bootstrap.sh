#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
          libutf8proc-dev libssl-dev fonts-dejavu-core python3
          # the account folder: Qt Core and Network, the Secret Service keychain, and a session bus with an
          # unlockable keyring for its tests (libsecret is loaded at run time)
          qt6-base-dev qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus)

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
