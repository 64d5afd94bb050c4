#!/usr/bin/env python3
"""Start-up benchmark: cold start of the `zorlan` program to the first panel shown.

Runs the program RUNS times on the demo scenario with a saved session (a refresh token in the keyring, so the
workspace starts without the sign-in), each time in fresh data folders, and reads the program's start-up trace
(ZORLAN_STARTUP_TRACE: one "NAME SECONDS" line per mark, on the machine's monotonic clock). A run's time is from
just before the process is started to its "panel-shown" mark. Prints every run and the median; the goal is a median
under 300 ms, and the script exits 1 when it misses it or when a run never shows a panel.

It needs a session bus with a keyring for the saved session; run it through the wrapper that makes a throwaway one:

    scripts/with-keyring.sh python3 bench/startup_bench.py --program build/release/zorlan

Qt's offscreen platform draws the windows, so no display is needed.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GOAL_MS = 300.0
SERVICE = "ru.zorlan.app.account"
KEY = "refresh-token"


# Stores the token over the Secret Service on one bus connection (its session belongs to that connection), with
# the attributes the program's keychain store reads items by. Run by an interpreter that has the dbus module.
STORE_SCRIPT = f"""
import dbus
bus = dbus.SessionBus()
service = dbus.Interface(bus.get_object("org.freedesktop.secrets", "/org/freedesktop/secrets"),
                         "org.freedesktop.Secret.Service")
_, session = service.OpenSession("plain", dbus.String("", variant_level=1))
collection = dbus.Interface(bus.get_object("org.freedesktop.secrets", "/org/freedesktop/secrets/aliases/default"),
                            "org.freedesktop.Secret.Collection")
attributes = dbus.Dictionary({{"xdg:schema": "org.qt.keychain", "server": "{SERVICE}", "user": "{KEY}",
                               "type": "plaintext"}}, signature="ss")
properties = {{"org.freedesktop.Secret.Item.Label": "Zorlan", "org.freedesktop.Secret.Item.Attributes": attributes}}
secret = dbus.Struct((session, dbus.ByteArray(b""), dbus.ByteArray(b"bench-refresh-token"), "text/plain"))
collection.CreateItem(properties, secret, True)
"""


def store_session():
    """Puts a refresh token into the default keyring collection as the program's keychain store finds it."""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        sys.exit("startup bench: needs a session bus with a keyring; run it through scripts/with-keyring.sh")
    for interpreter in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([interpreter, "-c", "import dbus"], capture_output=True).returncode == 0:
            subprocess.run([interpreter, "-c", STORE_SCRIPT], check=True)
            return
    sys.exit("startup bench: needs Python's dbus module (python3-dbus) to store the saved session")


def marks(path):
    found = {}
    try:
        with open(path, encoding="utf-8") as file:
            for line in file:
                name, _, seconds = line.strip().partition(" ")
                if seconds:
                    found.setdefault(name, float(seconds))
    except FileNotFoundError:
        pass
    return found


def one_run(program, scenario, timeout):
    folder = tempfile.mkdtemp(prefix="zorlan-startup-")
    try:
        runtime = os.path.join(folder, "run")
        os.makedirs(runtime, mode=0o700)
        trace = os.path.join(folder, "trace")
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", ZORLAN_STARTUP_TRACE=trace,
                           ZORLAN_HOME=os.path.join(folder, "home"), XDG_RUNTIME_DIR=runtime,
                           ASAN_OPTIONS="detect_leaks=0")
        start = time.monotonic()
        process = subprocess.Popen([program, "--scenario", scenario], env=environment, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            deadline = start + timeout
            while time.monotonic() < deadline:
                shown = marks(trace).get("panel-shown")
                if shown is not None:
                    return (shown - start) * 1000, marks(trace)
                if process.poll() is not None:
                    break
                time.sleep(0.002)
            return None, marks(trace)
        finally:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(root, "build", "release", "zorlan"))
    parser.add_argument("--scenario", default=os.path.join(root, "Resources", "Scenarios", "demo.json"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--timeout", type=float, default=20, help="seconds a run may take to show a panel")
    options = parser.parse_args()
    if not os.access(options.program, os.X_OK):
        sys.exit(f"startup bench: no program at {options.program} (build the zorlan target first)")
    store_session()

    times = []
    for run in range(1, options.runs + 1):
        elapsed, seen = one_run(options.program, options.scenario, options.timeout)
        if elapsed is None:
            print(f"run {run}: no panel shown within {options.timeout:g} s; marks seen: {sorted(seen)}")
            return 1
        steps = ", ".join(f"{name} {(value - min(seen.values())) * 1000:.0f}" for name, value in
                          sorted(seen.items(), key=lambda item: item[1]))
        print(f"run {run}: first panel shown after {elapsed:.1f} ms ({steps})")
        times.append(elapsed)
    median = statistics.median(times)
    verdict = "meets" if median < GOAL_MS else "misses"
    print(f"median of {len(times)} runs: {median:.1f} ms; the goal of {GOAL_MS:.0f} ms: {verdict} it")
    return 0 if median < GOAL_MS else 1


if __name__ == "__main__":
    sys.exit(main())
