#!/usr/bin/env python3
"""Drives the stand-in desktop on a virtual display as a person would, and checks what the simulated Mac saw.

Starts Xvfb and the program on a scenario, drags window 1001 by its title bar with xdotool, switches the second
display's desktop with Control-Right, and checks through the state the program writes on SIGUSR1
(ZORLAN_STAND_IN_STATE) that the window's simulated frame moved by the drag's distance at the picture's zoom and
that the desktop changed. Pictures before and after go into the screenshots folder. Exits 77 (skipped) when Xvfb or
xdotool is missing.

Usage: check_under_xvfb.py --program PATH --scenario FILE --screenshots FOLDER
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
WINDOW = 1001
DRAG = (150, 80)  # screen pixels
TOLERANCE = 1.5   # points: the drag's ends are whole pixels


def fail(message):
    print(f"stand-in check: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    fail(f"timed out waiting for {what}")


def start_xvfb():
    """Xvfb on a free display, which it names itself."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten",
                               "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        fail("Xvfb did not start")
    return server, f":{number}"


class Program:
    def __init__(self, arguments, display, folder):
        environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR="1",
                           ZORLAN_STAND_IN_STATE=folder, ZORLAN_HOME=os.path.join(folder, "home"),
                           # A runtime folder of its own: no other running copy is found and handed over to.
                           XDG_RUNTIME_DIR=runtime_folder(folder),
                           # Qt's libraries keep a few allocations for the process's life: not this check's concern.
                           ASAN_OPTIONS="detect_leaks=0")
        environment.pop("QT_SCREEN_SCALE_FACTORS", None)
        self.folder = folder
        self.process = subprocess.Popen(arguments, env=environment)
        self.display = display

    def state(self):
        """Asks for the program's state and waits for it."""
        path = os.path.join(self.folder, "state.json")
        if os.path.exists(path):
            os.remove(path)
        self.process.send_signal(signal.SIGUSR1)
        wait_for(lambda: os.path.exists(path), 10, "the program's state")
        with open(path, encoding="utf-8") as file:
            return json.load(file)

    def picture(self, destination):
        shutil.copyfile(os.path.join(self.folder, "state.png"), destination)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                fail("the program did not quit on SIGTERM")


def runtime_folder(folder):
    path = os.path.join(folder, "run")
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


def xdotool(display, *arguments):
    subprocess.run(["xdotool", *map(str, arguments)], env=dict(os.environ, DISPLAY=display), check=True,
                   stdout=subprocess.PIPE, timeout=30)


def window_of(state, number):
    return next(window for window in state["windows"] if window["number"] == number)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--screenshots", required=True)
    options = parser.parse_args()
    missing = [tool for tool in ("Xvfb", "xdotool") if not shutil.which(tool)]
    if missing:
        print(f"stand-in check skipped: {' and '.join(missing)} not installed (scripts/bootstrap.sh installs them)")
        return SKIPPED
    os.makedirs(options.screenshots, exist_ok=True)

    server, display = start_xvfb()
    folder = tempfile.mkdtemp(prefix="zorlan-stand-in-")
    program = None
    try:
        program = Program([options.program, "--scenario", options.scenario], display, folder)
        xdotool(display, "search", "--sync", "--onlyvisible", "--name", "stand-in desktop")
        before = wait_for(lambda: (lambda s: s if window_of(s, WINDOW)["titleBar"] else None)(program.state()), 10,
                          "the window to be drawn")
        program.picture(os.path.join(options.screenshots, "xvfb-before.png"))

        # The drag, in small steps as a hand would make it.
        x, y = window_of(before, WINDOW)["titleBar"]
        xdotool(display, "mousemove", "--sync", x, y)
        xdotool(display, "mousedown", "1")
        steps = 10
        for step in range(1, steps + 1):
            xdotool(display, "mousemove", "--sync", x + DRAG[0] * step // steps, y + DRAG[1] * step // steps)
            time.sleep(0.02)
        xdotool(display, "mouseup", "1")

        # ⌃→ with the pointer over the second display: its next desktop.
        second = before["displays"][1]
        xdotool(display, "mousemove", "--sync", *second["centre"])
        xdotool(display, "windowfocus", "--sync", xdotool_window(display))
        xdotool(display, "key", "ctrl+Right")

        zoom = before["zoom"]
        start = window_of(before, WINDOW)["frame"]
        expected = (start[0] + DRAG[0] / zoom, start[1] + DRAG[1] / zoom)

        def settled():
            state = program.state()
            frame = window_of(state, WINDOW)["frame"]
            moved = abs(frame[0] - expected[0]) <= TOLERANCE and abs(frame[1] - expected[1]) <= TOLERANCE
            switched = state["displays"][1]["currentSpace"] != second["currentSpace"]
            return state if moved and switched else None

        deadline = time.monotonic() + 10
        after = None
        while time.monotonic() < deadline and not after:
            after = settled()
            time.sleep(0.1)
        program.picture(os.path.join(options.screenshots, "xvfb-after.png"))
        if not after:
            state = program.state()
            fail(f"window {WINDOW} should have moved from {start[:2]} to about {list(expected)} (a drag of {DRAG} "
                 f"pixels at zoom {zoom:.3f}) and display 2 left desktop {second['currentSpace']}; the program shows "
                 f"frame {window_of(state, WINDOW)['frame'][:2]} and desktop {state['displays'][1]['currentSpace']}")
        print(f"stand-in check: window {WINDOW} moved by {DRAG} pixels = "
              f"{[round(v, 2) for v in (DRAG[0] / zoom, DRAG[1] / zoom)]} points; display 2 went from desktop "
              f"{second['currentSpace']} to {after['displays'][1]['currentSpace']}")
        return 0
    finally:
        if program:
            program.stop()
        server.terminate()
        server.wait(10)
        shutil.rmtree(folder, ignore_errors=True)


def xdotool_window(display):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "stand-in desktop"],
                           env=dict(os.environ, DISPLAY=display), check=True, stdout=subprocess.PIPE, text=True,
                           timeout=30)
    return found.stdout.split()[0]


if __name__ == "__main__":
    sys.exit(main())
