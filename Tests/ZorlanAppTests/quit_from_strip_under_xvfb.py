#!/usr/bin/env python3
"""Quits the program with ⌘Q from the strip after its small windows came and went, and expects a clean end.

Runs the program in the stand-in desktop on a virtual display as the demo check does (demo_under_xvfb.py: the
throwaway keyring, the local OpenID provider, the demo scenario), signs in with Return, turns display 1's desktop to
the strip with the panel header's mode switch, then, a few times over, opens «О программе Zorlan» and «Настройки
Zorlan…» from the status item's menu and closes them, the About panel with its close button, the settings with theirs
or with «Готово»; shows the minimap with ⌃⌥⌘→ and quits with ⌘Q (Super+Q typed into the stand-in while the program is
in front), asking for its state with SIGUSR1 every millisecond from just before ⌘Q until the process is gone, as a
script may: a request that comes too late to be answered is ignored. It must end with status 0 and, built with the
address sanitizer, leave no sanitizer report. Exits 77 (skipped) where the demo check would.

Usage: quit_from_strip_under_xvfb.py --program PATH --scenario FILE --screenshots FOLDER --root REPOSITORY
"""

import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_under_xvfb  # noqa: E402
from demo_under_xvfb import World, checked_options, choose_menu_item, ended_cleanly, own_windows  # noqa: E402
from demo_under_xvfb import signed_in_with_sanitizer_reports  # noqa: E402


def control_of(state, name):
    """Where the control `name` of a shown own window is; None while none shows it."""
    return next((w["controls"][name] for w in own_windows(state) if name in w.get("controls", {})), None)


def settings_done(state):
    """Where the settings' «Готово» is: it carries no identifier, so it is found from the content's middle, the
    button standing in the bottom right corner of the fixed 510 × 500 content, inside its 22-point margins."""
    middle = control_of(state, "mode-settings")
    return middle and [round(middle[0] + 205 * state["zoom"]), round(middle[1] + 217 * state["zoom"])]


def open_and_close(demo, item, shown_by, close):
    """Chooses `item` from the status item's menu, waits for its window (the one with the control `shown_by`) and
    closes it by clicking where `close` finds in a state."""
    demo.xdotool("mousemove", *demo.state()["menuBand"]["statusItem"], "click", "1")
    choose_menu_item(demo, item)
    shown = demo.state_when(lambda state: control_of(state, shown_by) and close(state), 20,
                            f"«{item}» to open its window")
    demo.xdotool("mousemove", *close(shown), "click", "1")
    demo.state_when(lambda state: not control_of(state, shown_by), 10, f"«{item}»'s window to close")


def quit_while_asking_for_the_state(world, reports, quit, what):
    """Quits the program with `quit` while a thread sends it SIGUSR1 in a tight loop, from just before until the
    process is gone, so that requests also come while it takes down its signal handling and after; it must still end
    cleanly."""
    demo = world.demo
    stop = threading.Event()

    def ask():
        while not stop.is_set():
            try:
                os.kill(demo.pid, signal.SIGUSR1)
            except ProcessLookupError:
                return
            time.sleep(0.001)
    asking = threading.Thread(target=ask, daemon=True)
    asking.start()
    try:
        quit()
        ended_cleanly(world, reports, 60, what)
    finally:
        stop.set()
        asking.join()


def main():
    options = checked_options("strip quit check")
    if not options:
        return demo_under_xvfb.SKIPPED

    with World(options.root, "zorlan-strip-quit-") as world:
        demo, reports = signed_in_with_sanitizer_reports(world, options, "strip-quit-failure.png")

        panel = demo.state_when(lambda state: control_of(state, "header-mode-strip"), 30,
                                "the panel with its mode switch after the sign-in")
        demo.xdotool("mousemove", *control_of(panel, "header-mode-strip"), "click", "1")
        # The first switch to the strip opens the settings on their help: closed like any other settings window.
        strip = demo.state_when(lambda state: not control_of(state, "header-mode-strip") and
                                control_of(state, "mode-settings-close"), 30,
                                "the strip to take the desktop and open its help")
        demo.picture("strip-quit-1-strip.png")
        demo.xdotool("mousemove", *control_of(strip, "mode-settings-close"), "click", "1")
        demo.state_when(lambda state: not control_of(state, "mode-settings-close"), 10, "the help to close")

        def about_close(state):
            return control_of(state, "about-close")

        def settings_close(state):
            return control_of(state, "mode-settings-close")
        # Each window is opened and closed a few times; the settings close by their close button, which keeps the
        # window for the next opening, and by «Готово», which lets go of it.
        for close in (settings_close, settings_done, settings_done):
            open_and_close(demo, "О программе Zorlan", "about-close", about_close)
            open_and_close(demo, "Настройки Zorlan…", "mode-settings-close", close)

        shown_before = max((each["order"] for each in demo.state()["ownWindowsShown"]), default=0)
        demo.focus_stand_in()
        demo.xdotool("key", "ctrl+alt+super+Right")
        # The minimap is the untitled panel the scroll brings up for a moment; the program records every showing.
        demo.state_when(lambda state: any(each["order"] > shown_before and not each["title"]
                                          for each in state["ownWindowsShown"]), 10, "⌃⌥⌘→ to show the minimap")
        demo.picture("strip-quit-2-minimap.png")

        # The scroll made Preview active; ⌘Q goes to the program's menus only while the program is, as it is again
        # once its About panel was chosen.
        open_and_close(demo, "О программе Zorlan", "about-close", about_close)
        demo.state_when(lambda state: state["frontmostPID"] == state["ownPID"], 10, "the program to be in front")
        demo.focus_stand_in()
        quit_while_asking_for_the_state(world, reports, lambda: demo.xdotool("key", "super+q"),
                                        "⌘Q with state requests coming all along")
        print("strip quit check: ⌘Q from the strip quit the program with status 0 and no sanitizer report, state "
              "requests coming all along")
        return 0


if __name__ == "__main__":
    sys.exit(main())
