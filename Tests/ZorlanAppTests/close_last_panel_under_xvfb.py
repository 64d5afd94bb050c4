#!/usr/bin/env python3
"""Quits the program as a person does by closing its last panel with the panel's red button, and expects a clean end.

Runs the program in the stand-in desktop on a virtual display as the demo check does (demo_under_xvfb.py: the
throwaway keyring, the local OpenID provider, the demo scenario), signs in with Return, waits for the panel on display
1, clicks the panel's close button and waits for the program to quit. It must end with status 0 and, built with the
address sanitizer, leave no LeakSanitizer report. Exits 77 (skipped) where the demo check would.

Usage: close_last_panel_under_xvfb.py --program PATH --scenario FILE --screenshots FOLDER --root REPOSITORY
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin_xvfb import wait_for  # noqa: E402
import demo_under_xvfb  # noqa: E402
from demo_under_xvfb import World, checked_options, ended_cleanly, own_windows  # noqa: E402
from demo_under_xvfb import signed_in_with_sanitizer_reports  # noqa: E402


def main():
    options = checked_options("close check")
    if not options:
        return demo_under_xvfb.SKIPPED

    with World(options.root, "zorlan-close-") as world:
        demo, reports = signed_in_with_sanitizer_reports(world, options, "close-failure.png")

        def close_button():
            for window in own_windows(demo.state()):
                if 101 in window["spaces"] and "window-close" in window["controls"] and \
                        any(name.startswith("cell-") for name in window["controls"]):
                    return window["controls"]["window-close"]
            return None
        button = wait_for(close_button, 30, "the panel on display 1 with its close button")
        demo.picture("close-1-panel.png")
        demo.xdotool("mousemove", *button, "click", "1")
        ended_cleanly(world, reports, 30, "closing the last panel")
        print("close check: the last panel's close button quit the program with status 0 and no leak")
        return 0


if __name__ == "__main__":
    sys.exit(main())
