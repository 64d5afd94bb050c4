"""What the scripted checks of the stand-in desktop share: a virtual display, the program's environment on it, waiting,
the state the program writes on SIGUSR1 (ZORLAN_STAND_IN_STATE), and xdotool.

A check sets LABEL to the name its messages start with.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

LABEL = "check"
# Every wait is this many times longer: a program under valgrind runs tens of times slower.
TIME_SCALE = 1
# Called once, before a failing check exits, to keep what the program showed then (a picture, its state).
ON_FAILURE = None
# The address sanitizer's options for the program: Qt's libraries keep a few allocations for the process's life, so
# leaks are a check's concern only where it asks for them.
SANITIZER_OPTIONS = "detect_leaks=0"


def fail(message):
    global ON_FAILURE
    print(f"{LABEL}: {message}", file=sys.stderr)
    keep, ON_FAILURE = ON_FAILURE, None  # a failure while keeping it ends the check at once
    if keep:
        try:
            keep()
        except (Exception, SystemExit) as error:  # the first failure is the one to report
            print(f"{LABEL}: could not keep the failure's picture: {error}", file=sys.stderr)
    sys.exit(1)


def wait_for(condition, seconds, what, step=0.05):
    """The first true result of `condition` within `seconds`; fails the check otherwise."""
    deadline = time.monotonic() + seconds * TIME_SCALE
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(step)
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


def program_environment(display, folder):
    """The program on `display` at scale 1, writing its state into `folder`, with a home of its own there."""
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR="1",
                       ZORLAN_STAND_IN_STATE=folder, ZORLAN_HOME=os.path.join(folder, "home"),
                       ASAN_OPTIONS=SANITIZER_OPTIONS)
    environment.pop("QT_SCREEN_SCALE_FACTORS", None)
    return environment


def runtime_folder(folder):
    """A runtime folder of the check's own: the program finds no other running copy to hand over to."""
    path = os.path.join(folder, "run")
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


class StateReader:
    """The program's state and picture, asked for with SIGUSR1 through `send_signal`."""

    def __init__(self, folder, send_signal):
        self.folder = folder
        self.send_signal = send_signal

    def state(self):
        """Asks for the program's state and waits for it."""
        path = os.path.join(self.folder, "state.json")
        if os.path.exists(path):
            os.remove(path)
        self.send_signal(signal.SIGUSR1)
        wait_for(lambda: os.path.exists(path), 10, "the program's state")
        with open(path, encoding="utf-8") as file:
            return json.load(file)

    def state_when(self, condition, seconds, what):
        """The first state for which `condition` holds."""
        return wait_for(lambda: (lambda state: state if condition(state) else None)(self.state()), seconds, what)

    def picture(self, destination):
        shutil.copyfile(os.path.join(self.folder, "state.png"), destination)


def xdotool(display, *arguments):
    """Runs xdotool on `display`; its output."""
    return subprocess.run(["xdotool", *map(str, arguments)], env=dict(os.environ, DISPLAY=display), check=True,
                          stdout=subprocess.PIPE, text=True, timeout=30 * TIME_SCALE).stdout


def stand_in_window(display):
    """The stand-in desktop's X window."""
    return xdotool(display, "search", "--onlyvisible", "--name", "stand-in desktop").split()[0]


def window_of(state, number):
    return next(window for window in state["windows"] if window["number"] == number)
