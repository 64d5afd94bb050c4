#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that are missing, so a second run costs nothing.
set -euo pipefail

# Two set-ups of one checkout at once (run.sh in one terminal, test.sh in another) take turns: two apt-get runs fail
# on dpkg's lock, and two npm ci in one folder empty each other's packages. The second waits for the first, then finds
# nothing left to do. The lock goes with this process; the commands it starts are given no copy of it, so a daemon a
# package's install starts cannot keep it.
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$root/build"
exec 9>"$root/build/bootstrap.lock"
if ! flock -n 9; then
    echo "bootstrap: waiting for another set-up of this checkout to finish" >&2
    flock 9
fi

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
    # Another checkout's set-up, or the system's own updates, may hold dpkg's lock a while.
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq 9>&-
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 9>&-
fi

# The account session's tests sign in against a local OpenID provider, and the companion link's tests connect to a
# local workspace hub: Node scripts pinned by their lock files to releases that run on Debian 12's own Node (18). A
# machine without Node gets Debian's nodejs and npm; a second run with unchanged lock files costs nothing.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "bootstrap: installing Debian's nodejs and npm for the account provider tests" >&2
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq 9>&-
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends nodejs npm >/dev/null 9>&-
fi

# Whether the packages in the current folder are those its lock file names, each at its locked version. The stamp
# alone does not say so: a folder emptied by an install that was cut short may still carry one from before.
whole_install() {
    node -e '
        const fs = require("fs"), path = require("path");
        const lock = JSON.parse(fs.readFileSync("package-lock.json", "utf8"));
        for (const [folder, entry] of Object.entries(lock.packages || {})) {
            if (!folder || entry.optional || entry.link) continue;
            let version;
            try { version = JSON.parse(fs.readFileSync(path.join(folder, "package.json"), "utf8")).version; } catch {}
            if (version !== entry.version) process.exit(1);
        }'
}

for scripts in "$root/Tests/ZorlanTests/Account/provider" "$root/Tests/ZorlanCompanionHubTests/hub"; do
    stamp="$scripts/node_modules/.zorlan-lock"
    if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 18 ]; then
        echo "bootstrap: node $(node --version) is older than the test scripts support (18); their tests will skip" >&2
        break
    elif ! cmp -s "$scripts/package-lock.json" "$stamp" || ! (cd "$scripts" && whole_install); then
        echo "bootstrap: installing the Node packages of ${scripts#"$root"/}" >&2
        # The stamp is written only over a whole install; npm ci empties the folder first, so one that fails leaves
        # none, and the next run installs again.
        rm -f "$stamp"
        if ! (cd "$scripts" && npm ci --no-audit --no-fund --loglevel=error >/dev/null 9>&-); then
            echo "bootstrap: npm ci failed in ${scripts#"$root"/} (its messages are above), so its packages are" \
                 "incomplete; run scripts/bootstrap.sh again once that is mended" >&2
            exit 1
        fi
        cp "$scripts/package-lock.json" "$stamp"
    fi
done
