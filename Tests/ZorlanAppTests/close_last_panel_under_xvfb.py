#!/usr/bin/env python3
"""Quits the program as a person does by closing its last panel with the panel's red button, and expects a clean end.

Runs the program in the stand-in desktop on a virtual display as the demo check does (demo_under_xvfb.py: the
throwaway keyring, the local OpenID provider, the demo scenario), signs in with Return, waits for the panel on display
1, clicks the panel's close button and waits for the program to quit. It must end with status 0 and, built with the
address sanitizer, leave no LeakSanitizer report. Exits 77 (skipped) where the demo check would.

Usage: close_last_panel_under_xvfb.py --program PATH --scenario FILE --screenshots FOLDER --root REPOSITORY
"""

import argparse
import glob
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import standin_xvfb  # noqa: E402
from standin_xvfb import fail, wait_for  # noqa: E402
import demo_under_xvfb  # noqa: E402
from demo_under_xvfb import Demo, World, missing_tools, own_windows  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    for name in ("--program", "--scenario", "--screenshots", "--root"):
        parser.add_argument(name, required=True)
    options = parser.parse_args()
    options.wrap = ""
    standin_xvfb.LABEL = "close check"
    missing = missing_tools(options.root)
    if missing:
        print(f"close check skipped: {missing} missing (scripts/bootstrap.sh installs them)")
        return demo_under_xvfb.SKIPPED
    os.makedirs(options.screenshots, exist_ok=True)

    with World(options.root, "zorlan-close-") as world:
        # The sanitizer's reports go to files of their own, so the check reads them whatever else the program writes.
        reports = os.path.join(world.folder, "sanitizer")
        standin_xvfb.SANITIZER_OPTIONS = f"detect_leaks=1:log_path={reports}"
        demo = world.demo = Demo(options, world.display, world.folder, world.account)
        running = demo
        standin_xvfb.ON_FAILURE = lambda: running.picture("close-failure.png")
        # «Войти» is the sign-in window's default button once the window is drawn.
        demo.state_when(lambda state: any(window["titleBar"] for window in own_windows(state)), 20,
                        "the sign-in window to be drawn")
        demo.focus_stand_in()
        demo.xdotool("key", "Return")

        def close_button():
            for window in own_windows(demo.state()):
                if 101 in window["spaces"] and "window-close" in window["controls"] and \
                        any(name.startswith("cell-") for name in window["controls"]):
                    return window["controls"]["window-close"]
            return None
        button = wait_for(close_button, 30, "the panel on display 1 with its close button")
        demo.picture("close-1-panel.png")
        demo.xdotool("mousemove", *button, "click", "1")
        try:
            status = demo.wrapper.wait(30 * standin_xvfb.TIME_SCALE)
        except subprocess.TimeoutExpired:
            fail("closing the last panel should quit the program")
        demo = world.demo = None
        found = sorted(glob.glob(reports + "*"))
        for path in found:
            with open(path, encoding="utf-8", errors="replace") as file:
                print(file.read(), file=sys.stderr)
        if found:
            fail(f"the program should end without a sanitizer report: {found}")
        if status != 0:
            fail(f"closing the last panel should quit with status 0, not {status}")
        print("close check: the last panel's close button quit the program with status 0 and no leak")
        return 0


if __name__ == "__main__":
    sys.exit(main())
