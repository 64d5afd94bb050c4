#!/usr/bin/env python3
"""Runs the whole program in the stand-in desktop on a virtual display, on the demo scenario, as run.sh does.

The program runs on a private session bus with a throwaway keyring (scripts/with-keyring.sh) against the account
tests' local OpenID provider. The check opens the About panel from the status item's menu while signed out, closes it
with Escape and signs in with one click on «Войти или зарегистрироваться», waits for the panel on display 1 with the
Word and Preview windows in the columns beside it, makes Word active and opens the «Новая папка» sheet with one click
on the panel's «+» (Escape cancels it), clicks the strip segment of the panel header's mode switch, waits for the
strip to collect Word and Preview with the help it opens left in front, turns the wheel over that help and expects its
page to scroll and the stand-in's picture to stay, sends ⌃⌥⌘→ to the stand-in and waits for the scroll and the
minimap (above the Dock), chooses «Настройки Zorlan…» from the status item's menu with Preview active and expects the
settings in front with the program active, then «О программе Zorlan» likewise, expecting the About panel in front as
the key window and closing it with Escape, hands "zorlan://strip/previous" over from a second launch (the running
copy's get-URL event) and waits for Word to come back, and quits with SIGTERM while the strip runs, expecting exit
status 0 and both windows centred. A picture of every step goes into the screenshots folder (demo-*.png). Exits 77
(skipped) without Xvfb, xdotool, Node or the provider's packages.

Once signed in it ⌘-clicks a card (the Super key held) twice, expecting the selection bar to come and go, then two
cards, expecting the bar, and empties the selection with a plain click; a ⌃-click (Ctrl held) on a card opens its
context menu, which Escape closes. With Word active and Preview's card selected, a ⇧-click on Preview's card brings
Preview in front and empties the selection; Word's card dragged onto Preview's and released there moves nothing and
opens no sheet, and the next ⌘-clicks in the panel act. It opens a card's menu and its «Добавить в папку» submenu,
checks that the menu opens at the card's button and the submenu beside its item, and closes both with Escape; then
it adds two cards to a new folder through their menus and the «Новая папка» sheet, and checks SavedSets.json; then
answers a group's «Закрыть все без сохранения» question with Escape and the folder's «Удалить папку…» question with
Escape and with Return, each typed as soon as the sheet shows, and checks that nothing went; then pins Preview's card,
closes its window with the card's ×, looks at the card's «Открыть сейчас в…» and opens the file again with one click
on the card. Then ⌃→ over display 1 shows its second desktop, and «Показать панель» from the status item's menu must
bring display 1 back to the panel's desktop with the panel key and the program active. With --menus it also opens and
closes the About panel from the status item's menu, a card's actions menu and the settings with ⌘,
(scripts/memcheck.sh). --wrap "COMMAND …" runs the program under that command (valgrind), and --slow N makes every
wait N times longer.

Usage: demo_under_xvfb.py --program PATH --scenario FILE --screenshots FOLDER --root REPOSITORY
                          [--menus] [--wrap COMMAND] [--slow N]
"""

import argparse
import functools
import glob
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Support"))
import standin_xvfb  # noqa: E402
from standin_xvfb import fail, start_xvfb, wait_for  # noqa: E402
from standin_xvfb import window_of as window  # noqa: E402

standin_xvfb.LABEL = "demo check"
SKIPPED = 77
WORD, PREVIEW = 1001, 1201
WORD_PID, PREVIEW_PID = 501, 503


def start_provider(folder):
    provider = subprocess.Popen(["node", "provider.mjs"], cwd=folder, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = provider.stdout.readline()
    if not line.startswith("PORT "):
        provider.kill()
        fail("the local OpenID provider did not start")
    return provider, f"http://127.0.0.1:{int(line.split()[1])}"


def missing_tools(root):
    """What a run of the whole program needs and this machine lacks, in words; empty when nothing is missing."""
    missing = [tool for tool in ("Xvfb", "xdotool", "node", "dbus-run-session", "gnome-keyring-daemon")
               if not shutil.which(tool)]
    if not os.path.exists(os.path.join(provider_folder(root), "node_modules", "oidc-provider", "package.json")):
        missing.append("the provider's Node packages")
    return " and ".join(missing)


def provider_folder(root):
    return os.path.join(root, "Tests", "ZorlanTests", "Account", "provider")


class World:
    """A virtual display, the local account service and a throwaway folder for one run of the program (`demo`, set
    by the check), all ended with the block that holds it: the program first."""

    def __init__(self, root, prefix):
        self.root, self.prefix = root, prefix
        self.demo = None

    def __enter__(self):
        self.server, self.display = start_xvfb()
        self.provider, self.account = start_provider(provider_folder(self.root))
        self.folder = tempfile.mkdtemp(prefix=self.prefix)
        return self

    def __exit__(self, *_):
        try:
            if self.demo:
                self.demo.stop()
        finally:
            self.provider.stdin.close()
            self.provider.wait(10)
            self.server.terminate()
            self.server.wait(10)
            shutil.rmtree(self.folder, ignore_errors=True)


class Demo(standin_xvfb.StateReader):
    def __init__(self, options, display, folder, account):
        super().__init__(folder, lambda number: os.kill(self.pid, number))
        self.runtime = standin_xvfb.runtime_folder(folder)
        self.environment = dict(standin_xvfb.program_environment(display, folder), ZORLAN_ACCOUNT_BASE_URL=account)
        self.options = options
        self.display = display
        # The wrapper makes the bus and keyring and its own runtime folder; the program gets one the check knows, so
        # a second launch finds it.
        # The scenario's documents are made in the wrapper's throwaway home first, as run.sh does, so that cards
        # have their files for folders.
        self.wrapper = subprocess.Popen(
            [os.path.join(options.root, "scripts", "with-keyring.sh"), "sh", "-c",
             'python3 "$1" "$2" && shift 2 && exec "$@"', "sh",
             os.path.join(options.root, "scripts", "scenario-files.py"), options.scenario,
             "env", f"XDG_RUNTIME_DIR={self.runtime}", *shlex.split(options.wrap), options.program,
             "--scenario", options.scenario], env=self.environment)
        self.home = self.environment["ZORLAN_HOME"]
        self.pid = wait_for(self.program_pid, 20, "the program to listen for later launches")
        # Its window is shown once its event loop runs, which takes the signals asked for below.
        self.xdotool("search", "--sync", "--onlyvisible", "--name", "stand-in desktop")

    def program_pid(self):
        """The program's process id, from the socket it listens on for later launches."""
        try:
            names = [name for name in os.listdir(os.path.join(self.runtime, "zorlan")) if name.isdigit()]
        except FileNotFoundError:
            return None
        return int(names[0]) if names else None

    def picture(self, name):
        super().picture(os.path.join(self.options.screenshots, name))

    def xdotool(self, *arguments):
        return standin_xvfb.xdotool(self.display, *arguments)

    def focus_stand_in(self):
        # No window manager runs: the focus is given directly.
        self.xdotool("windowfocus", "--sync", standin_xvfb.stand_in_window(self.display))

    def second_launch(self, *arguments):
        environment = dict(self.environment, XDG_RUNTIME_DIR=self.runtime)
        return subprocess.run([self.options.program, "--scenario", self.options.scenario, *arguments],
                              env=environment, timeout=60 * standin_xvfb.TIME_SCALE).returncode

    def stop(self):
        """Quits the program with SIGTERM; its exit status."""
        if self.wrapper.poll() is None:
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.wrapper.wait(30 * standin_xvfb.TIME_SCALE)
            except subprocess.TimeoutExpired:
                # A program that hangs is killed itself: killing only the wrapper would leave it running.
                try:
                    os.kill(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.wrapper.kill()
                fail("the program did not quit on SIGTERM")
        return self.wrapper.returncode


def menu_item(demo, title):
    """The point of the item titled `title` in a pop-up menu open now, once the state lists it; None while none does."""
    for menu in demo.state().get("menus", []):
        for item in menu["items"]:
            if item["title"] == title and item["enabled"]:
                return item["at"]
    return None


def choose_menu_item(demo, title, seconds=20):
    """Waits for an open menu to list the item titled `title`, then clicks it."""
    at = wait_for(lambda: menu_item(demo, title), seconds, f"the menu item «{title}»", step=0.2)
    # As a person does: onto the item, and the click once the menu has followed the pointer there (a slowed program
    # may take the press before it has seen the move).
    demo.xdotool("mousemove", *at)
    time.sleep(0.3 * standin_xvfb.TIME_SCALE)
    demo.xdotool("click", "1")


def open_submenu(demo, title, first_item, seconds=20):
    """Rests the pointer on the item titled `title` until its submenu shows `first_item`, as a Mac opens a submenu;
    the item is not clicked."""
    at = wait_for(lambda: menu_item(demo, title), seconds, f"the menu item «{title}»", step=0.2)
    demo.xdotool("mousemove", *at)
    wait_for(lambda: menu_item(demo, first_item), seconds, f"the submenu of «{title}»", step=0.2)


def open_and_close_menus(demo):
    """The About panel from the status item's menu and a card's actions menu, each opened and closed again as a
    person would."""
    status_item = demo.state()["menuBand"]["statusItem"]
    if not status_item:
        fail("the menu band should show the program's status item")
    # The menu opens inside the stand-in's picture, so it is no window of its own to wait for: the state lists it with
    # its items once it is open, however slowly the program runs, and the item is clicked where it is drawn. The About
    # panel it leads to is one of the program's own windows, found by its close button.
    demo.focus_stand_in()
    demo.xdotool("mousemove", *status_item, "click", "1")
    choose_menu_item(demo, "О программе Zorlan")

    def about_close():
        return next((w["controls"]["about-close"] for w in own_windows(demo.state())
                     if "about-close" in w.get("controls", {})), None)
    close = wait_for(about_close, 20, "the About panel")
    demo.picture("demo-about.png")  # as the last state request wrote it
    demo.xdotool("mousemove", *close, "click", "1")
    wait_for(lambda: not about_close(), 20, "the About panel to close")
    print("demo check: the About panel opened from the status item's menu and closed")

    # A card's actions menu, closed again by a click outside it; the tab that is already chosen changes nothing.
    panel = panel_window(demo)
    open_card_menu(demo, panel, card_cells(panel)[0])
    demo.state()  # the picture is the one the state request writes
    demo.picture("demo-card-menu.png")
    tab = next((at for name, at in panel["controls"].items() if name == "saved-set-all"), None)
    demo.xdotool("key", "Escape")
    if tab:
        time.sleep(0.5 * standin_xvfb.TIME_SCALE)
        demo.xdotool("mousemove", *tab, "click", "1")
    wait_for(lambda: not demo.state().get("menus"), 10, "the card's menu to close", step=0.2)
    print("demo check: a card's actions menu opened and closed")


def panel_window(demo):
    """The panel: the program's own window with the cards."""
    return next(w for w in own_windows(demo.state()) if card_cells(w))


def card_cells(window):
    return sorted(name for name in window["controls"] if name.startswith("cell-"))


def open_card_menu(demo, panel, cell):
    """Opens the actions menu of the card drawn in `cell`: its button shows while the pointer is over the card. Answers
    where the button was clicked."""
    # The pointer comes onto the card from outside it, as a hand moving to it does.
    x, y = panel["controls"][cell]
    demo.xdotool("mousemove", x - 200, y)
    demo.xdotool("mousemove", x, y)
    card = cell[len("cell-"):]

    def actions_button():
        current = next(w for w in own_windows(demo.state()) if w["number"] == panel["number"])
        return current["controls"].get(f"document-actions-{card}")
    button = wait_for(actions_button, 10, "a card's actions button under the pointer")
    demo.xdotool("mousemove", *button, "click", "1")
    wait_for(lambda: demo.state().get("menus"), 10, "the card's actions menu", step=0.2)
    return button


def escape_closes_a_card_menu(demo, panel, cell):
    """A card's menu opens at its button's top left, and its submenu «Добавить в папку», opened under the resting
    pointer, adjoins the item, as on a Mac; Escape then closes the whole menu, and nothing else takes the key."""
    button = open_card_menu(demo, panel, cell)
    open_submenu(demo, "Добавить в папку", "Добавить новую…")
    state = demo.state()
    demo.picture("demo-card-submenu.png")

    def holding(title):
        return next((menu, item) for menu in state["menus"] for item in menu["items"] if item["title"] == title)
    menu, parent_item = holding("Добавить в папку")
    submenu, first_item = holding("Добавить новую…")
    mx, my, mwidth, _ = menu["frame"]
    sx, _, swidth, _ = submenu["frame"]
    # The button is 18 points square: the menu's top is level with the button's, and the menu starts at its left edge
    # or, with no room on the right, ends there.
    half, tolerance = 9 * state["zoom"], 2 * state["zoom"] + 1
    left, top = button[0] - half, button[1] - half
    if not (abs(my - top) <= tolerance and min(abs(mx - left), abs(mx + mwidth - left)) <= tolerance):
        fail(f"the card's menu should open at its button's top left {[left, top]}: {menu['frame']}")
    if min(abs(sx - (mx + mwidth)), abs(sx + swidth - mx)) > 2 or abs(first_item["at"][1] - parent_item["at"][1]) > 2:
        fail(f"the submenu should adjoin «Добавить в папку» at {parent_item['at']} of the menu at {menu['frame']}: "
             f"{submenu['frame']}, its first item at {first_item['at']}")
    demo.xdotool("key", "Escape")
    wait_for(lambda: not demo.state().get("menus"), 10, "Escape to close the card's menu and its submenu", step=0.2)
    print("demo check: a card's menu opened at its button, its submenu beside it, and Escape closed both")


def selection_bar(demo):
    """Where the selection bar's count is while the panel shows it, else None."""
    return panel_window(demo)["controls"].get("selection-count")


def command_click_at(demo, at):
    """A click with the Super key held: the Mac's ⌘-click."""
    demo.xdotool("mousemove", *at, "keydown", "super", "click", "1", "keyup", "super")


def command_clicks_select_and_a_click_clears(demo):
    """A ⌘-click (the Super key held) on a card selects it and brings the selection bar, and another takes it out
    again; ⌘-clicks on two cards select both (the bar's picture shows «Выбрано: 2»), and a plain click on a card
    empties the selection and the bar goes."""
    panel = panel_window(demo)
    cells = card_cells(panel)
    if len(cells) < 2:
        fail(f"the panel should show two cards or more: {sorted(panel['controls'])}")
    first, second = (panel["controls"][cell] for cell in cells[:2])

    bar, command_click = functools.partial(selection_bar, demo), functools.partial(command_click_at, demo)
    demo.focus_stand_in()
    command_click(first)
    wait_for(bar, 10, "a ⌘-click on a card to show the selection bar", step=0.2)
    command_click(first)
    wait_for(lambda: not bar(), 10, "a second ⌘-click on the card to take it out of the selection", step=0.2)
    command_click(first)
    command_click(second)
    wait_for(bar, 10, "⌘-clicks on two cards to show the selection bar", step=0.2)
    demo.state()  # the picture is the one the state request writes
    demo.picture("demo-selection.png")
    demo.xdotool("mousemove", *second, "click", "1")
    wait_for(lambda: not bar(), 10, "a plain click on a card to empty the selection", step=0.2)
    print("demo check: ⌘-clicks selected cards and took one out again, and a plain click emptied the selection")

    # A click with Ctrl held is the Mac's secondary click: the card's context menu, and no selection.
    demo.xdotool("mousemove", *first, "keydown", "ctrl", "click", "1", "keyup", "ctrl")
    wait_for(lambda: menu_item(demo, "Переместить ниже"), 10, "a ⌃-click on a card to open its context menu",
             step=0.2)
    demo.state()
    demo.picture("demo-card-context-menu.png")
    if bar():
        fail("a ⌃-click on a card should select nothing")
    demo.xdotool("key", "Escape")
    wait_for(lambda: not demo.state().get("menus"), 10, "Escape to close the card's context menu", step=0.2)
    print("demo check: a ⌃-click on a card opened its context menu and selected nothing")


def first_card_of(panel, group):
    """The cell of the first card under the header of `group` (its raw value: "word", "pdf", …)."""
    header = panel["controls"].get(f"group-header-{group}")
    if not header:
        fail(f"the panel should show the group «{group}»: {sorted(panel['controls'])}")
    below = [(at[1], name) for name, at in panel["controls"].items() if name.startswith("cell-") and at[1] > header[1]]
    return min(below)[1]


def cards_take_shift_clicks_and_refused_drops(demo):
    """With Word in front and Preview's card selected, a ⇧-click on Preview's card is a plain click: Preview comes in
    front and the selection empties. (Preview's window lies under Word's, so Word is the one a click on its title bar
    brings in front.) Then Word's card dragged onto Preview's, a card of another group that refuses it, and released
    there moves nothing and opens no «Новая папка» sheet, and the next click in the panel acts."""
    panel = panel_window(demo)
    word_card, pdf_card = first_card_of(panel, "word"), first_card_of(panel, "pdf")
    word_at, pdf_at = panel["controls"][word_card], panel["controls"][pdf_card]

    bar, command_click = functools.partial(selection_bar, demo), functools.partial(command_click_at, demo)
    demo.focus_stand_in()
    command_click(pdf_at)
    wait_for(bar, 10, "a ⌘-click on Preview's card to select it", step=0.2)
    demo.xdotool("mousemove", *window(demo.state(), WORD)["titleBar"], "click", "1")
    demo.state_when(lambda state: state["frontmostPID"] == WORD_PID, 10, "Word to become active")
    if not bar():
        fail("Preview's card should stay selected while Word is active")
    demo.xdotool("mousemove", *pdf_at, "keydown", "shift", "click", "1", "keyup", "shift")
    demo.state_when(lambda state: state["frontmostPID"] == PREVIEW_PID, 10,
                    "a ⇧-click on Preview's card to bring Preview in front")
    wait_for(lambda: not bar(), 10, "a ⇧-click on Preview's card to empty the selection", step=0.2)
    print("demo check: a ⇧-click on Preview's card brought Preview in front and emptied the selection")

    # A drag as a hand makes it: pressed, moved a little, then across to the other card, and released there.
    script = ["mousemove", *word_at, "sleep", "0.3", "mousedown", "1", "sleep", "0.2"]
    for step in (1, 3, 6, 10):
        script += ["mousemove", word_at[0] + step, word_at[1] + step, "sleep", "0.1"]
    for part in (0.25, 0.5, 0.75, 1):
        script += ["mousemove", round(word_at[0] + (pdf_at[0] - word_at[0]) * part),
                   round(word_at[1] + (pdf_at[1] - word_at[1]) * part), "sleep", "0.15"]
    demo.xdotool(*script, "sleep", "0.3", "mouseup", "1")
    demo.state()
    demo.picture("demo-card-refused-drop.png")
    # The next click acts: a ⌘-click selects a card, and another takes it out again.
    command_click(pdf_at)
    wait_for(bar, 10, "a ⌘-click in the panel after the refused drop to select a card", step=0.2)
    command_click(pdf_at)
    wait_for(lambda: not bar(), 10, "a second ⌘-click to take the card out of the selection", step=0.2)
    after = demo.state()
    sheets = [w["title"] for w in own_windows(after) if "saved-set-name" in w["controls"]]
    if sheets:
        fail(f"a card dropped on a card of another group should open no sheet: {sheets}")
    panel_now = next(w for w in own_windows(after) if w["number"] == panel["number"])
    if (first_card_of(panel_now, "word"), first_card_of(panel_now, "pdf")) != (word_card, pdf_card):
        fail(f"the refused drop should move no card: {sorted(panel_now['controls'])}")
    print("demo check: Word's card dropped on Preview's moved nothing, opened no sheet, and the next click acted")


def wheel_scrolls_the_settings_page(demo, state):
    """The wheel over the settings window scrolls its page, even with the strip's edge glow laid over the display, and
    never the stand-in's picture: the shortcut editor under the help, out of view at first, comes into view."""
    settings = next(w for w in own_windows(state) if w["title"] == "Настройки Zorlan")
    content = settings["controls"].get("mode-settings")
    if "strip-help" not in settings["controls"] or not content:
        fail(f"the settings should show the help's page: {sorted(settings['controls'])}")
    if "strip-shortcut-editor" in settings["controls"]:
        fail("the shortcut editor should be out of view under the help before the wheel turns")
    band = state["menuBand"]["statusItem"]
    demo.xdotool("mousemove", *content)

    def scrolled():
        demo.xdotool("click", "--repeat", "5", "--delay", "20", "5")
        current = demo.state()
        shown = next((w for w in own_windows(current) if w["number"] == settings["number"]), None)
        return current if shown and "strip-shortcut-editor" in shown["controls"] else None
    current = wait_for(scrolled, 20, "the wheel over the settings to scroll their page down to the shortcut editor",
                       step=0.2)
    if current["menuBand"]["statusItem"] != band:
        fail(f"the wheel over the settings should leave the picture where it was: the status item moved from {band} "
             f"to {current['menuBand']['statusItem']}")
    demo.picture("demo-settings-wheel.png")
    print("demo check: the wheel over the settings scrolled their page and left the picture where it was")


def saved_folders(demo):
    """The folders in SavedSets.json: name → number of files; none before the file is written."""
    try:
        with open(os.path.join(demo.home, "SavedSets.json"), encoding="utf-8") as file:
            return {each["name"]: len(each["fileIDs"]) for each in json.load(file)["folders"]}
    except (FileNotFoundError, json.JSONDecodeError, KeyError):
        return {}


def add_cards_to_a_folder(demo):
    """«Добавить в папку ▸ Добавить новую…» from a card's menu opens the «Новая папка» sheet on the panel; the name
    typed into it and Return make the folder with the card. «Добавить в папку ▸ Demo» from another card's menu then
    adds that card too. Both land in SavedSets.json."""
    panel = panel_window(demo)
    cells = card_cells(panel)
    if len(cells) < 2:
        fail(f"the panel should show two cards or more: {sorted(panel['controls'])}")
    demo.focus_stand_in()
    escape_closes_a_card_menu(demo, panel, cells[0])
    open_card_menu(demo, panel, cells[0])
    open_submenu(demo, "Добавить в папку", "Добавить новую…")
    choose_menu_item(demo, "Добавить новую…")

    def sheet():
        return next((w for w in own_windows(demo.state()) if "saved-set-name" in w["controls"]), None)
    found = wait_for(sheet, 20, "the «Новая папка» sheet")
    if found["number"] == panel["number"] or "saved-set-name" in panel_window(demo)["controls"]:
        fail("the sheet's controls should be listed under the sheet's own window, not under the panel")
    demo.picture("demo-new-folder.png")
    px, py, pwidth, _ = panel["frame"]
    sx, sy, swidth, _ = found["frame"]
    if sy != py or sx < px - 0.5 or sx + swidth > px + pwidth + 0.5:
        fail(f"the sheet should hang from the panel's top within its width: sheet {found['frame']}, panel "
             f"{panel['frame']}")
    demo.xdotool("type", "--delay", str(int(100 * standin_xvfb.TIME_SCALE)), "Demo")
    demo.xdotool("key", "Return")
    wait_for(lambda: saved_folders(demo).get("Demo") == 1, 20, "the folder «Demo» with the card in SavedSets.json",
             step=0.2)
    wait_for(lambda: not sheet(), 20, "the sheet to close")
    print("demo check: «Новая папка» from a card's menu made the folder «Demo» with the card")

    # The new folder's tab is shown now: back to «Все», where the other cards are.
    all_tab = panel_window(demo)["controls"].get("saved-set-all")
    if not all_tab:
        fail(f"the panel should show the tab «Все»: {sorted(panel_window(demo)['controls'])}")
    demo.xdotool("mousemove", *all_tab, "click", "1")
    others = lambda: [name for name in card_cells(panel_window(demo)) if name != cells[0]]
    wait_for(others, 10, "the other cards in «Все»", step=0.2)
    panel = panel_window(demo)
    open_card_menu(demo, panel, others()[0])
    open_submenu(demo, "Добавить в папку", "Demo")
    choose_menu_item(demo, "Demo")
    wait_for(lambda: saved_folders(demo).get("Demo") == 2, 20, "a second card in the folder «Demo»", step=0.2)
    print("demo check: «Добавить в папку ▸ Demo» from another card's menu added it")


def pinned_files(demo):
    """The pinned files in SavedSets.json: id → name; none before the file is written."""
    try:
        with open(os.path.join(demo.home, "SavedSets.json"), encoding="utf-8") as file:
            library = json.load(file)
        pinned = set((library.get("pins") or {}).get("fileIDs", []))
        return {each["id"]: each["name"] for each in library["files"] if each["id"] in pinned}
    except (FileNotFoundError, json.JSONDecodeError, KeyError):
        return {}


def reopen_a_pinned_card(demo):
    """Preview's card pinned with «…» ▸ «Закрепить» stays in «Все» when the card's × closes its window, its «Открыть
    сейчас в…» listing the applications that open the file; one click on it opens the file again in Preview, which
    shows it in a new window, and the card stands for that window again. Later steps follow Preview's new window,
    which the strip still puts after Word's: it ranks windows at one place by their numbers."""
    global PREVIEW
    panel = panel_window(demo)
    demo.focus_stand_in()
    # Preview's card is the first under the PDF group's header.
    header = panel["controls"]["group-header-pdf"]
    cell = min((at[1], name) for name, at in panel["controls"].items()
               if name.startswith("cell-") and at[1] > header[1])[1]
    before = pinned_files(demo)
    open_card_menu(demo, panel, cell)
    choose_menu_item(demo, "Закрепить")
    added = wait_for(lambda: {each: name for each, name in pinned_files(demo).items() if each not in before}, 20,
                     "the pinned card in SavedSets.json", step=0.2)
    (file_id, name), = added.items()
    if window(demo.state(), PREVIEW)["title"] != name:
        fail(f"«Закрепить» should pin Preview's card, not «{name}»")

    def controls():
        return next(w for w in own_windows(demo.state()) if w["number"] == panel["number"])["controls"]
    # The card's × shows under the pointer, which comes onto the card from outside it.
    x, y = panel["controls"][cell]
    demo.xdotool("mousemove", x - 200, y)
    demo.xdotool("mousemove", x, y)
    close = wait_for(lambda: controls().get(f"document-close-{cell[len('cell-'):]}"), 10, "the card's ×")
    demo.xdotool("mousemove", *close, "click", "1")
    saved = f"cell-{file_id}"
    wait_for(lambda: saved in controls() and all(w["title"] != name for w in demo.state()["windows"]), 20,
             f"the card's × to close «{name}» and leave its pinned card", step=0.2)

    # «Открыть сейчас в…» of the card lists the applications that open the file: Preview.
    panel = panel_window(demo)
    open_card_menu(demo, panel, saved)
    open_submenu(demo, "Открыть сейчас в…", "Preview")
    demo.state()
    demo.picture("demo-pinned-open-with.png")
    demo.xdotool("key", "Escape")
    wait_for(lambda: not demo.state().get("menus"), 10, "Escape to close the pinned card's menu", step=0.2)

    demo.xdotool("mousemove", *controls()[saved], "click", "1")

    def reopened():
        # Its window is back, brought forward with Preview active, and the card is that window's again.
        state = demo.state()
        shown = [w for w in state["windows"] if not w["own"] and w["title"] == name and not w["minimized"]]
        panel_now = next(w for w in own_windows(state) if w["number"] == panel["number"])
        done = shown and saved not in panel_now["controls"] and state["frontmostPID"] != state["ownPID"]
        return shown[0] if done else None
    found = wait_for(reopened, 20, f"one click on the pinned card to open «{name}» again in its window", step=0.2)
    demo.picture("demo-pinned-reopened.png")
    print(f"demo check: the pinned card's × closed «{name}», and one click on the card opened it again in window "
          f"{found['number']}")
    PREVIEW = found["number"]
    # The person turns back to the panel: a click on its tab «Все», chosen already, changes nothing else.
    demo.xdotool("mousemove", *controls()["saved-set-all"], "click", "1")
    demo.state_when(lambda state: state["frontmostPID"] == state["ownPID"], 10, "the program to become active")


def questions_take_their_keys(demo):
    """A question the panel asks as a sheet is key as soon as it shows, with no click on it first: Escape cancels
    «Закрыть все без сохранения» of a group's menu and leaves the cards; Escape and Return («Отмена», the default
    button) both keep the folder «Удалить папку…» of its tab's menu asks about."""
    panel = panel_window(demo)
    cells = card_cells(panel)
    group_menu = next((at for name, at in sorted(panel["controls"].items()) if name.startswith("group-actions-")),
                      None)
    if not group_menu:
        fail(f"the panel should show a group's actions button: {sorted(panel['controls'])}")

    def question(ending):
        def shown():
            return next((w for w in own_windows(demo.state()) if w["title"].endswith(ending)), None)
        return shown

    def answer(opened, ending, key, what):
        found = wait_for(opened, 20, f"the question «…{ending}»")
        if not found.get("key"):
            found = demo.state_when(lambda current: any(w["number"] == found["number"] and w.get("key")
                                                        for w in own_windows(current)),
                                    5, f"the question «…{ending}» to be key")
        demo.picture(f"demo-question-{what}.png")
        demo.xdotool("key", key)
        wait_for(lambda: not opened(), 10, f"{key} to answer the question «…{ending}» ({what})")

    demo.focus_stand_in()
    demo.xdotool("mousemove", *group_menu, "click", "1")
    choose_menu_item(demo, "Закрыть все без сохранения")
    answer(question("без сохранения?"), "без сохранения?", "Escape", "group-escape")
    if card_cells(panel_window(demo)) != cells:
        fail(f"cancelling the group's question should close nothing: {card_cells(panel_window(demo))}")

    for key in ("Escape", "Return"):
        tab = next((at for name, at in panel_window(demo)["controls"].items()
                    if re.fullmatch(r"saved-set-[0-9A-F-]{36}", name)), None)
        if not tab:
            fail(f"the panel should show the folder's tab: {sorted(panel_window(demo)['controls'])}")
        demo.xdotool("mousemove", *tab, "click", "3")
        choose_menu_item(demo, "Удалить папку…")
        answer(question("«Demo»?"), "«Demo»?", key, f"folder-{key.lower()}")
        if saved_folders(demo).get("Demo") != 2:
            fail(f"{key} in the folder's question should keep it: {saved_folders(demo)}")
    print("demo check: the group's and the folder's questions took Escape and Return as soon as they showed")


def open_and_close_settings(demo):
    """⌘, opens the strip's settings window; its close button closes it, where it can be reached."""
    demo.focus_stand_in()
    demo.xdotool("key", "super+comma")

    def settings_close():
        return next((w["controls"]["mode-settings-close"] for w in own_windows(demo.state())
                     if "mode-settings-close" in w["controls"]), None)
    close = wait_for(settings_close, 20, "⌘, to open the settings")
    demo.picture("demo-settings.png")
    demo.xdotool("mousemove", *close, "click", "1")
    deadline = time.monotonic() + 5 * standin_xvfb.TIME_SCALE
    while settings_close() and time.monotonic() < deadline:
        time.sleep(0.2)
    if settings_close():
        # A settings window that opened behind the documents cannot be reached by its close button.
        print("demo check: ⌘, opened the settings, but their close button could not be reached")
    else:
        print("demo check: ⌘, opened the settings and their close button closed them")


def status_item_window_in_front(demo, title, pick, key=False):
    """With Preview, a document of the strip, active, chooses «title» from the status item's menu and expects the
    window `pick` finds in a state to come in front of the documents, the program active, and key when `key` says.
    Answers the state that shows it."""
    state = demo.state()
    if state["frontmostPID"] == state["ownPID"]:
        # The person turns to Preview, the strip's window in the middle, first.
        demo.xdotool("mousemove", *window(state, PREVIEW)["titleBar"], "click", "1")
        state = demo.state_when(lambda s: s["frontmostPID"] != s["ownPID"], 10, "Preview to become active")
    # The item is chosen where the open menu draws it, once the state lists it, however slowly the program runs.
    demo.focus_stand_in()
    demo.xdotool("mousemove", *state["menuBand"]["statusItem"], "click", "1")
    choose_menu_item(demo, title)

    def front_to_back(current):
        return [w["number"] for w in current["windows"] if w["own"] and w["shown"] or not w["own"]]

    def in_front(current):
        found = pick(current)
        if not found or (key and not found.get("key")) or current["frontmostPID"] != current["ownPID"]:
            return False
        order = front_to_back(current)
        return order.index(found["number"]) < min(order.index(WORD), order.index(PREVIEW))
    shown = demo.state_when(pick, 20, f"«{title}» to open its window")
    deadline = time.monotonic() + 5 * standin_xvfb.TIME_SCALE
    while not in_front(shown) and time.monotonic() < deadline:
        time.sleep(0.2)
        shown = demo.state()
    if not in_front(shown):
        fail(f"«{title}» should bring its window in front of the documents{' as the key window' if key else ''} with "
             f"the program active: front to back {front_to_back(shown)}, window {pick(shown)}, active "
             f"{shown['frontmostPID']}")
    return shown


def settings_from_status_item_in_front(demo):
    """With a document of the strip active, «Настройки Zorlan…» from the status item's menu brings the settings in
    front of the documents, the program active; their close button closes them."""
    def settings(current):
        return next((w for w in own_windows(current) if w["title"] == "Настройки Zorlan"), None)
    status_item_window_in_front(demo, "Настройки Zorlan…", settings)
    demo.picture("demo-settings-from-status-item.png")
    # A slowed program may list the window before its controls are laid out.
    def close_button():
        found = settings(demo.state())
        return found and found["controls"].get("mode-settings-close")
    close = wait_for(close_button, 10, "the settings' close button", step=0.2)
    demo.xdotool("mousemove", *close, "click", "1")
    demo.state_when(lambda current: not settings(current), 10, "the settings' close button to close them")
    print("demo check: «Настройки Zorlan…» from the status item's menu brought the settings in front, the program "
          "active, and their close button closed them")


def about_from_status_item_in_front(demo):
    """With a document of the strip active, «О программе Zorlan» from the status item's menu brings the About panel
    in front of the documents as the key window, the program active; Escape closes it."""
    def about(current):
        return next((w for w in own_windows(current) if "about-close" in w["controls"]), None)
    status_item_window_in_front(demo, "О программе Zorlan", about, key=True)
    demo.picture("demo-about-in-front.png")
    demo.xdotool("key", "Escape")
    wait_for(lambda: not about(demo.state()), 10, "Escape to close the About panel")
    print("demo check: «О программе Zorlan» from the status item's menu brought the About panel in front, key, "
          "and Escape closed it")


def about_then_one_click_signs_in(demo):
    """Signed out, the About panel opened from the status item's menu and closed with Escape hands the key on to the
    sign-in window, and one click on «Войти или зарегистрироваться» signs in: the click is not spent on making the
    window key."""
    demo.focus_stand_in()
    demo.xdotool("mousemove", *demo.state()["menuBand"]["statusItem"], "click", "1")
    choose_menu_item(demo, "О программе Zorlan")

    def about(current):
        return next((w for w in own_windows(current) if "about-close" in w["controls"]), None)
    demo.state_when(lambda current: (about(current) or {}).get("key"), 20, "the About panel as the key window")
    demo.xdotool("key", "Escape")

    def sign_in_key(current):
        return next((w for w in own_windows(current) if "gate-sign-in" in w["controls"] and w.get("key")), None)
    state = demo.state_when(lambda current: not about(current) and sign_in_key(current), 10,
                            "Escape to close the About panel and the sign-in window to be key again")
    demo.xdotool("mousemove", *sign_in_key(state)["controls"]["gate-sign-in"], "click", "1")


def first_click_with_a_document_in_front(demo):
    """With Word active (a click on its title bar), one click on the panel's «+» opens the «Новая папка» sheet at once,
    the program active; Escape cancels it."""
    state = demo.state()
    demo.xdotool("mousemove", *window(state, WORD)["titleBar"], "click", "1")
    demo.state_when(lambda current: current["frontmostPID"] == WORD_PID, 10, "Word to become active")
    add = panel_window(demo)["controls"].get("saved-set-add")
    if not add:
        fail(f"the panel should show the folder tabs' «+»: {sorted(panel_window(demo)['controls'])}")
    demo.xdotool("mousemove", *add, "click", "1")

    def sheet():
        return next((w for w in own_windows(demo.state()) if "saved-set-name" in w["controls"]), None)
    wait_for(sheet, 10, "one click on «+» with Word active to open the «Новая папка» sheet")
    shown = demo.state()
    if shown["frontmostPID"] != shown["ownPID"]:
        fail(f"the click on «+» should make the program active, not {shown['frontmostPID']}")
    demo.picture("demo-first-click-new-folder.png")
    demo.xdotool("key", "Escape")
    wait_for(lambda: not sheet(), 10, "Escape to cancel the «Новая папка» sheet")
    print("demo check: with Word active one click on «+» opened the «Новая папка» sheet, and Escape cancelled it")


def panel_from_another_desktop(demo):
    """⌃→ over display 1 shows its second desktop, away from the panel; «Показать панель» from the status item's menu
    brings display 1 back to the panel's desktop with the panel shown and key, the program active."""
    demo.focus_stand_in()
    demo.xdotool("mousemove", *demo.state()["displays"][0]["centre"])
    demo.xdotool("key", "ctrl+Right")
    away = demo.state_when(lambda s: s["displays"][0]["currentSpace"] == 102, 10, "⌃→ to show display 1's desktop 102")
    demo.xdotool("mousemove", *away["menuBand"]["statusItem"], "click", "1")
    choose_menu_item(demo, "Показать панель")

    def panel_back(current):
        panels = [w for w in own_windows(current) if card_cells(w) and 101 in w["spaces"] and w.get("key")]
        return (current["displays"][0]["currentSpace"] == 101 and current["frontmostPID"] == current["ownPID"]
                and panels)
    back = demo.state_when(panel_back, 10,
                           "«Показать панель» to bring display 1 back to the panel's desktop 101, the panel key")
    demo.picture("demo-panel-from-another-desktop.png")
    print(f"demo check: «Показать панель» on desktop 102 brought display 1 back to desktop "
          f"{back['displays'][0]['currentSpace']} with the panel key")


def checked_options(label):
    """The options of a check that runs the program on its own (--program, --scenario, --screenshots, --root), its
    label set; None when the check must skip, having said why."""
    parser = argparse.ArgumentParser()
    for name in ("--program", "--scenario", "--screenshots", "--root"):
        parser.add_argument(name, required=True)
    options = parser.parse_args()
    options.wrap = ""
    standin_xvfb.LABEL = label
    missing = missing_tools(options.root)
    if missing:
        print(f"{label} skipped: {missing} missing (scripts/bootstrap.sh installs them)")
        return None
    os.makedirs(options.screenshots, exist_ok=True)
    return options


def signed_in_with_sanitizer_reports(world, options, failure_picture):
    """Starts the program of the sanitizer build with its reports in files of their own, so a check reads them whatever
    else the program writes, and signs in with Return, «Войти» being the sign-in window's default button once the window
    is drawn. Answers the running program and where its reports go."""
    reports = os.path.join(world.folder, "sanitizer")
    standin_xvfb.SANITIZER_OPTIONS = f"detect_leaks=1:log_path={reports}"
    demo = world.demo = Demo(options, world.display, world.folder, world.account)
    standin_xvfb.ON_FAILURE = lambda: demo.picture(failure_picture)
    demo.state_when(lambda state: any(window["titleBar"] for window in own_windows(state)), 20,
                    "the sign-in window to be drawn")
    demo.focus_stand_in()
    demo.xdotool("key", "Return")
    return demo, reports


def ended_cleanly(world, reports, seconds, what):
    """Waits for the program to end after `what` and fails unless it ended with status 0 and no sanitizer report."""
    try:
        status = world.demo.wrapper.wait(seconds * standin_xvfb.TIME_SCALE)
    except subprocess.TimeoutExpired:
        fail(f"{what} should quit the program")
    world.demo = None
    found = sorted(glob.glob(reports + "*"))
    for path in found:
        with open(path, encoding="utf-8", errors="replace") as file:
            print(file.read(), file=sys.stderr)
    if found:
        fail(f"the program should end without a sanitizer report: {found}")
    if status != 0:
        fail(f"{what} should quit with status 0, not {status}")


def own_windows(state):
    """The program's own windows that are ordered in."""
    return [each for each in state["windows"] if each.get("own") and each.get("shown")]


def main():
    parser = argparse.ArgumentParser()
    for name in ("--program", "--scenario", "--screenshots", "--root"):
        parser.add_argument(name, required=True)
    parser.add_argument("--menus", action="store_true")
    parser.add_argument("--wrap", default="")
    parser.add_argument("--slow", type=float, default=1)
    options = parser.parse_args()
    standin_xvfb.TIME_SCALE = options.slow
    missing = missing_tools(options.root)
    if missing:
        print(f"demo check skipped: {missing} missing (scripts/bootstrap.sh installs them)")
        return SKIPPED
    os.makedirs(options.screenshots, exist_ok=True)

    with World(options.root, "zorlan-demo-") as world:
        folder = world.folder
        demo = world.demo = Demo(options, world.display, folder, world.account)

        def keep_failure():
            with open(os.path.join(options.screenshots, "demo-failure.json"), "w", encoding="utf-8") as file:
                json.dump(demo.state(), file, ensure_ascii=False, indent=1)
            demo.picture("demo-failure.png")
            print(f"demo check: what the program showed is in {options.screenshots}/demo-failure.png and .json",
                  file=sys.stderr)
        standin_xvfb.ON_FAILURE = keep_failure
        def drawn(state):
            own = own_windows(state)
            return window(state, WORD)["titleBar"] and own and own[0]["titleBar"]
        first = demo.state_when(drawn, 20, "the desktop and the sign-in window to be drawn")
        if len(first["displays"]) != 2:
            fail(f"both displays should be drawn: {first['displays']}")
        demo.picture("demo-1-sign-in.png")

        word_before = window(first, WORD)["frame"]
        about_then_one_click_signs_in(demo)

        def panel_with_columns():
            state = demo.state()
            demo.picture("demo-2-panel.png")  # the last one seen, also when the panel never comes
            panels = [each for each in own_windows(state) if 101 in each["spaces"] and not each["minimized"]]
            word, preview = window(state, WORD), window(state, PREVIEW)
            if not panels or word["frame"] == word_before:
                return None
            return state, panels, word, preview
        state, panels, word, preview = wait_for(panel_with_columns, 30, "the panel after the sign-in")
        demo.picture("demo-2-panel.png")
        print(f"demo check: signed in; own windows on desktop 101: {[p['frame'] for p in panels]}; Word at "
              f"{word['frame']}, Preview at {preview['frame']}")

        print("demo check: after the About panel closed, one click on «Войти или зарегистрироваться» signed in")
        first_click_with_a_document_in_front(demo)
        if options.menus:
            open_and_close_menus(demo)
        command_clicks_select_and_a_click_clears(demo)
        cards_take_shift_clicks_and_refused_drops(demo)
        add_cards_to_a_folder(demo)
        questions_take_their_keys(demo)
        reopen_a_pinned_card(demo)
        panel_from_another_desktop(demo)
        state, panels, word, preview = wait_for(panel_with_columns, 30, "the panel after the new folder")

        panel = panels[0]["frame"]
        for name, placed in (("Word", word), ("Preview", preview)):
            x, _, width, _ = placed["frame"]
            if x < 0 or x + width > panel[0] + 0.5:
                fail(f"{name}'s window should stand in the columns left of the panel at {panel}: {placed['frame']}")

        # The panel header's mode switch turns its desktop into a strip desktop: the panel goes.
        strip_segment = panels[0]["controls"].get("header-mode-strip")
        if not strip_segment:
            fail(f"the panel's header should show the mode switch: {sorted(panels[0]['controls'])}")
        demo.xdotool("mousemove", *strip_segment, "click", "1")

        with open(options.scenario, encoding="utf-8") as file:
            main_display = next(each for each in json.load(file)["displays"] if each["id"] == 1)
        usable = main_display["visibleFrame"]

        def centred(state, number):
            x, _, width, _ = window(state, number)["frame"]
            return abs(x + width / 2 - (usable[0] + usable[2] / 2)) <= 1

        def strip_collected():
            current = demo.state()
            if any(each["frame"] == panel for each in own_windows(current)):
                return None
            # Word, the first column, stands centred; Preview, the next, waits at the right edge, held short of the
            # display beside it.
            moved = window(current, PREVIEW)["frame"] != window(current, WORD)["frame"]
            return current if centred(current, WORD) and moved else None
        collected = wait_for(strip_collected, 30, "the strip to take display 1's desktop and collect Word and Preview")
        time.sleep(1)
        demo.picture("demo-3-strip.png")
        print(f"demo check: the strip collected Word at {window(collected, WORD)['frame']} and Preview at "
              f"{window(collected, PREVIEW)['frame']}; own windows {[w['frame'] for w in own_windows(collected)]}")

        # The collection's own scroll brought the minimap up; the chord's must bring it up again.
        settled = demo.state_when(lambda s: all(w["title"] for w in own_windows(s)), 10,
                                  "the minimap to go once the strip settled")
        # The first switch to the strip opens the help; the strip's gathering leaves it in front, the program active.
        order = [w["number"] for w in settled["windows"] if w["own"] and w["shown"] or not w["own"]]
        helps = [w["number"] for w in own_windows(settled) if w["title"] == "Настройки Zorlan"]
        if not helps:
            fail(f"the first switch to the strip should open the help: {own_windows(settled)}")
        if order.index(helps[0]) > min(order.index(WORD), order.index(PREVIEW)):
            fail(f"the help should stay in front of the strip's windows: {order}")
        if settled["frontmostPID"] != settled["ownPID"]:
            fail(f"the program should stay active with its help in front, not {settled['frontmostPID']}")
        wheel_scrolls_the_settings_page(demo, settled)
        if options.menus:
            # The settings are the help's window: ⌘, brings it forward again, and its close button closes it.
            open_and_close_settings(demo)
        # Window-server y of display 1's visible foot, above the Dock.
        visible_bottom = main_display["frame"][1] + main_display["frame"][3] - usable[1]
        shown_before = max((each["order"] for each in demo.state()["ownWindowsShown"]), default=0)
        demo.focus_stand_in()
        demo.xdotool("key", "ctrl+alt+super+Right")
        minimap_seen = []

        def scrolled_with_minimap():
            current = demo.state()
            # The minimap is the untitled panel the scroll brings up for a moment at the display's foot. The program
            # records each showing, so a slowed program's short one is not missed between two states.
            minimap_seen[:] = [each["frame"] for each in current["ownWindowsShown"]
                               if each["order"] > shown_before and not each["title"]]
            moved = window(current, WORD)["frame"][0] < window(settled, WORD)["frame"][0]
            return current if moved and centred(current, PREVIEW) and minimap_seen else None
        scrolled = wait_for(scrolled_with_minimap, 10, "⌃⌥⌘→ to scroll the strip to Preview and show the minimap")
        for x, y, width, height in minimap_seen:
            if y + height > visible_bottom + 0.5:
                fail(f"the minimap should stand in the visible frame, above the Dock: {[x, y, width, height]}")
        demo.picture("demo-4-chord.png")
        print(f"demo check: after ⌃⌥⌘→ Word at {window(scrolled, WORD)['frame']}, Preview at "
              f"{window(scrolled, PREVIEW)['frame']}, own windows {[w['frame'] for w in own_windows(scrolled)]}")
        settings_from_status_item_in_front(demo)
        about_from_status_item_in_front(demo)

        # A later launch given an automation address hands it over as this copy's get-URL event and quits; the
        # strip goes back to Word.
        status = demo.second_launch("zorlan://strip/previous")
        if status != 0:
            fail(f"the second launch should hand over and quit with 0, not {status}")
        wait_for(lambda: centred(demo.state(), WORD), 10, "zorlan://strip/previous to bring Word back to the middle")

        os.remove(os.path.join(folder, "state.json"))
        status = demo.stop()
        demo = world.demo = None
        if status != 0:
            fail(f"the program should quit from the strip with status 0, not {status}")
        with open(os.path.join(folder, "state.json"), encoding="utf-8") as file:
            last = json.load(file)
        shutil.copyfile(os.path.join(folder, "state.png"), os.path.join(options.screenshots, "demo-5-quit.png"))
        print(f"demo check: quit from the strip; Word at {window(last, WORD)['frame']}, Preview at "
              f"{window(last, PREVIEW)['frame']}")
        for name, number in (("Word", WORD), ("Preview", PREVIEW)):
            if not centred(last, number):
                fail(f"quitting from the strip should centre {name}'s window on display 1: {window(last, number)}")
        return 0


if __name__ == "__main__":
    sys.exit(main())
