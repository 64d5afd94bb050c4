#!/usr/bin/env python3
"""Types the strip's chords the moment a desktop has turned to the strip, and expects each to move the strip.

Runs the program in the stand-in desktop on a virtual display as the demo check does (demo_under_xvfb.py: the
throwaway keyring, the local OpenID provider, the demo scenario), signs in with Return and turns display 1's desktop
to the strip with the panel header's mode switch. As soon as the strip moves Word (it has collected Word and Preview
and starts its scroll to Word), and with no pause, ⌃⌥⌘→ goes to the stand-in: the strip must go on to Preview,
centre it and bring it in front. Then ⌃⌥⌘← at once must bring Word back to the middle and in front. Exits 77
(skipped) where the demo check would.

Usage: chord_after_switch_under_xvfb.py --program PATH --scenario FILE --screenshots FOLDER --root REPOSITORY
"""

import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_under_xvfb  # noqa: E402
import standin_xvfb  # noqa: E402
from demo_under_xvfb import PREVIEW, PREVIEW_PID, WORD, WORD_PID, World  # noqa: E402
from demo_under_xvfb import checked_options, own_windows  # noqa: E402
from demo_under_xvfb import signed_in_with_sanitizer_reports  # noqa: E402
from standin_xvfb import wait_for  # noqa: E402
from standin_xvfb import window_of as window  # noqa: E402


def control_of(state, name):
    """Where the control `name` of a shown own window is; None while none shows it."""
    return next((w["controls"][name] for w in own_windows(state) if name in w.get("controls", {})), None)


def main():
    options = checked_options("chord after switch check")
    if not options:
        return demo_under_xvfb.SKIPPED

    with open(options.scenario, encoding="utf-8") as file:
        scenario = json.load(file)
    usable = next(each for each in scenario["displays"] if each["id"] == 1)["visibleFrame"]
    opened_at = next(each["frame"] for application in scenario["applications"]
                     for each in application.get("windows", []) if each["number"] == WORD)

    def centred(state, number):
        x, _, width, _ = window(state, number)["frame"]
        return abs(x + width / 2 - (usable[0] + usable[2] / 2)) <= 1

    with World(options.root, "zorlan-chord-after-switch-") as world:
        demo, _ = signed_in_with_sanitizer_reports(world, options, "chord-after-switch-failure.png")
        # The panel lays Word out beside it first: Word must have left the frame it opened at and come to rest
        # before the switch, so that its next move is the strip's.
        seen = []

        def panel_at_rest():
            state = demo.state()
            seen[:] = (seen + [window(state, WORD)["frame"]])[-2:]
            time.sleep(0.3 * standin_xvfb.TIME_SCALE)
            resting = len(seen) == 2 and seen[0] == seen[1] != opened_at
            return state if resting and control_of(state, "header-mode-strip") else None
        panel = wait_for(panel_at_rest, 30, "the panel with its mode switch and Word laid out beside it")
        before = window(panel, WORD)["frame"]
        demo.focus_stand_in()  # now, so that nothing stands between the strip's first move and the chord
        demo.xdotool("mousemove", *control_of(panel, "header-mode-strip"), "click", "1")

        # The strip moves no window before it has collected them: Word's first move is the strip's scroll to it.
        def collected():
            state = demo.state()
            return not control_of(state, "header-mode-strip") and window(state, WORD)["frame"] != before
        wait_for(collected, 30, "the strip to take display 1's desktop and move Word", step=0)
        demo.xdotool("key", "ctrl+alt+super+Right")
        demo.state_when(lambda state: centred(state, PREVIEW) and state["frontmostPID"] == PREVIEW_PID, 10,
                        "⌃⌥⌘→ typed at once after the switch to bring Preview to the middle and in front")
        demo.picture("chord-after-switch-1-right.png")
        demo.xdotool("key", "ctrl+alt+super+Left")
        demo.state_when(lambda state: centred(state, WORD) and state["frontmostPID"] == WORD_PID, 10,
                        "⌃⌥⌘← right after to bring Word back to the middle and in front")
        demo.picture("chord-after-switch-2-left.png")
        print("chord after switch check: ⌃⌥⌘→ typed the moment the strip showed its windows went on to Preview, "
              "and ⌃⌥⌘← brought Word back")
        return 0


if __name__ == "__main__":
    sys.exit(main())
