#!/usr/bin/env bash
# Runs a command on a private session bus with an unlocked Secret Service keyring, as the keychain tests need.
# The keyring lives in a temporary folder, so no user's (or CI root's) own keyring is ever touched.
set -euo pipefail
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
    echo "with-keyring: dbus-run-session and gnome-keyring-daemon are needed (scripts/bootstrap.sh installs them)" >&2
    exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
# A keyring unlocked with a non-empty password becomes the default "login" collection.
dbus-run-session -- sh -c '
    printf "%s" "zorlan-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' sh "$@"
