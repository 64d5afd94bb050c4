#!/usr/bin/env python3
"""Drives the stand-in desktop on a virtual display as a person would, and checks what the simulated Mac saw.

Starts Xvfb and the program on a scenario, drags window 1001 by its title bar with xdotool, brings the second display
into view with the View menu's key when the first view shows the first alone, switches its desktop with
Control-Right, and checks through the state the program writes on SIGUSR1 (ZORLAN_STAND_IN_STATE) that the window's
simulated frame moved by the drag's distance at the picture's zoom and that the desktop changed. Pictures before and after go into the screenshots folder. Exits 77 (skipped) when Xvfb or
xdotool is missing.

Usage: check_under_xvfb.py --program PATH --scenario FILE --screenshots FOLDER
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import standin_xvfb  # noqa: E402
from standin_xvfb import fail, start_xvfb, window_of, xdotool  # noqa: E402

standin_xvfb.LABEL = "stand-in check"
SKIPPED = 77
WINDOW = 1001
DRAG = (150, 80)  # screen pixels
TOLERANCE = 1.5   # points: the drag's ends are whole pixels


class Program(standin_xvfb.StateReader):
    def __init__(self, arguments, display, folder):
        environment = dict(standin_xvfb.program_environment(display, folder),
                           XDG_RUNTIME_DIR=standin_xvfb.runtime_folder(folder))
        self.process = subprocess.Popen(arguments, env=environment)
        super().__init__(folder, self.process.send_signal)
        self.display = display

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                fail("the program did not quit on SIGTERM")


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
        before = program.state_when(lambda s: window_of(s, WINDOW)["titleBar"], 10, "the window to be drawn")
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

        # ⌃→ with the pointer over the second display: its next desktop. The first view may show the first display
        # alone; the View menu's key brings the second in.
        xdotool(display, "windowfocus", "--sync", standin_xvfb.stand_in_window(display))
        if not before["displays"][1]["inView"]:
            xdotool(display, "key", "ctrl+alt+2")
            program.state_when(lambda s: s["displays"][1]["inView"], 10, "the second display to come into view")
        second = program.state()["displays"][1]
        xdotool(display, "mousemove", "--sync", *second["centre"])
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


if __name__ == "__main__":
    sys.exit(main())
