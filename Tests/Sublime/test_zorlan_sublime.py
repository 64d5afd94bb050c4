"""The editor plug-in against a stand-in editor: it acts only on genuine requests of the running program."""

import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "stub"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "Resources", "Sublime"))

import sublime  # noqa: E402  the stand-in
import ZorlanSublime  # noqa: E402

TOKEN = "5B0E4C3A-9D1F-4E7A-8C2B-1A3D5F7E9B0C"
NOW = 1800000000.0


class PlugInTest(unittest.TestCase):
    def setUp(self):
        sublime.reset()
        self.root = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.root, "requests"))
        os.makedirs(os.path.join(self.root, "responses"))
        self.now = NOW
        self.bridge = ZorlanSublime.Bridge(root=self.root, clock=lambda: self.now)
        self.window = sublime.new_window()
        self.notes = self.window.add(path="/Users/anna/notes.md", dirty=True)
        self.scratch = self.window.add(name="untitled")
        self.configure({"active": True, "appPID": 7, "token": TOKEN})
        self.count = 0

    def tearDown(self):
        shutil.rmtree(self.root)

    def configure(self, config):
        with open(os.path.join(self.root, "config.json"), "w") as handle:
            json.dump(config, handle)

    def reference(self, view):
        snapshot = self.bridge.snapshot(self.now)
        for window in snapshot["windows"]:
            for entry in window["views"]:
                if entry["viewID"] == view.id():
                    return entry
        self.fail("no such view")

    def send(self, action, view, ticket=None, token=TOKEN, deadline=None, request_id=None):
        """Writes one request, runs one turn of the plug-in and returns its response (None: no answer)."""
        self.count += 1
        name = "REQUEST-{}".format(self.count)
        body = {"action": action, "reference": self.reference(view), "token": token,
                "requestID": request_id or name, "deadline": self.now + 4.0 if deadline is None else deadline}
        if ticket is not None:
            body["ticket"] = ticket
        with open(os.path.join(self.root, "requests", name + ".json"), "w") as handle:
            json.dump(body, handle)
        self.bridge.tick()
        try:
            with open(os.path.join(self.root, "responses", name + ".json")) as handle:
                return json.load(handle)
        except FileNotFoundError:
            return None

    def test_writes_a_snapshot_of_every_window_and_tab(self):
        self.bridge.tick()
        with open(os.path.join(self.root, "snapshot.json")) as handle:
            snapshot = json.load(handle)
        self.assertEqual(snapshot["version"], 1)
        self.assertEqual(snapshot["pid"], os.getpid())
        self.assertEqual(snapshot["timestamp"], NOW)
        self.assertEqual(snapshot["activeWindowID"], self.window.id())
        window = snapshot["windows"][0]
        self.assertEqual(window["activePath"], "/Users/anna/notes.md")
        self.assertEqual(window["activeName"], "notes.md")
        notes, scratch = window["views"]
        self.assertEqual((notes["title"], notes["dirty"], notes["active"]), ("notes.md", True, True))
        self.assertNotIn("path", scratch)
        self.assertEqual(scratch["title"], "untitled")
        self.assertEqual(sorted(os.listdir(self.root)), ["config.json", "requests", "responses", "snapshot.json"])

    def test_saves_and_closes_with_the_ticket_of_its_prepare(self):
        prepared = self.send("prepare_save", self.notes)
        self.assertTrue(prepared["ok"])
        ticket = prepared["ticket"]
        self.assertEqual(self.send("close_saved", self.notes, ticket=ticket), {"requestID": "REQUEST-2", "ok": True})
        self.assertEqual((self.notes.saves, self.notes.closed, self.notes.closed_dirty), (1, True, False))
        self.assertEqual(os.listdir(os.path.join(self.root, "requests")), [])
        # Responses are renamed into place whole: no temporary files stay behind.
        self.assertEqual(sorted(os.listdir(os.path.join(self.root, "responses"))), ["REQUEST-1.json", "REQUEST-2.json"])

    def test_a_close_needs_a_ticket_prepared_for_it(self):
        save_ticket = self.send("prepare_save", self.notes)["ticket"]
        cases = [
            ("no ticket", None),
            ("an unknown ticket", "MADE-UP"),
            ("a ticket prepared for saving", save_ticket),
        ]
        for name, ticket in cases:
            with self.subTest(name):
                self.assertFalse(self.send("discard", self.notes, ticket=ticket)["ok"])
                self.assertFalse(self.notes.closed)

    def test_discards_only_what_was_there_when_prepared(self):
        ticket = self.send("prepare_discard", self.notes)["ticket"]
        self.notes.edit()  # typed after the user agreed to lose the old edits
        self.assertFalse(self.send("discard", self.notes, ticket=ticket)["ok"])
        self.assertFalse(self.notes.closed)
        ticket = self.send("prepare_discard", self.notes)["ticket"]
        self.assertTrue(self.send("discard", self.notes, ticket=ticket)["ok"])
        self.assertEqual((self.notes.closed, self.notes.closed_dirty, self.notes.saves), (True, True, 0))

    def test_refuses_to_prepare_saving_a_changed_tab_without_a_file(self):
        self.scratch.edit()
        self.assertFalse(self.send("prepare_save", self.scratch)["ok"])

    def test_focuses_and_closes_a_tab(self):
        self.assertTrue(self.send("focus", self.scratch)["ok"])
        self.assertIs(self.window.active_view(), self.scratch)
        self.assertTrue(self.send("close", self.scratch)["ok"])
        self.assertTrue(self.scratch.closed)

    def test_acts_on_no_request_that_is_not_of_the_running_program(self):
        def ticket():
            return self.send("prepare_discard", self.notes)["ticket"]

        cases = [
            ("a foreign token", lambda: self.send("discard", self.notes, ticket=ticket(), token="OTHER")),
            ("a passed deadline", lambda: self.send("discard", self.notes, ticket=ticket(), deadline=self.now - 0.1)),
            ("an id unlike its file name", lambda: self.send("discard", self.notes, ticket=ticket(), request_id="X")),
        ]
        for name, act in cases:
            with self.subTest(name):
                self.assertIsNone(act())
                self.assertFalse(self.notes.closed)

    def test_does_nothing_while_switched_off(self):
        ticket = self.send("prepare_discard", self.notes)["ticket"]
        for name, config in [("inactive", {"active": False}), ("missing", None), ("not JSON", "{")]:
            with self.subTest(name):
                if config is None:
                    os.remove(os.path.join(self.root, "config.json"))
                elif isinstance(config, str):
                    with open(os.path.join(self.root, "config.json"), "w") as handle:
                        handle.write(config)
                else:
                    self.configure(config)
                self.assertIsNone(self.send("discard", self.notes, ticket=ticket))
                self.assertFalse(self.notes.closed)
        # Switched on again, a ticket of before is not honoured.
        self.configure({"active": True, "appPID": 7, "token": TOKEN})
        self.assertFalse(self.send("discard", self.notes, ticket=ticket)["ok"])

    def test_ignores_a_request_too_large_to_be_one(self):
        name = "BIG"
        with open(os.path.join(self.root, "requests", name + ".json"), "w") as handle:
            handle.write(" " * (ZorlanSublime.MAX_FILE_BYTES + 1))
        self.bridge.tick()
        self.assertEqual(os.listdir(os.path.join(self.root, "responses")), [])


class BridgeFolderTest(unittest.TestCase):
    def test_looks_for_the_bridge_beside_the_editor_folder(self):
        # The program keeps the bridge in "<Application Support>/Zorlan/SublimeBridge", whichever editor folder it
        # installed the package into.
        saved, variable = ZorlanSublime.__file__, os.environ.pop("ZORLAN_BRIDGE_ROOT", None)
        try:
            for editor in ("Sublime Text", "Sublime Text 3"):
                with self.subTest(editor=editor):
                    ZorlanSublime.__file__ = os.path.join("/Users/anna/Library/Application Support", editor,
                                                          "Packages", "ZorlanBridge", "ZorlanSublime.py")
                    self.assertEqual(ZorlanSublime.bridge_root(),
                                     "/Users/anna/Library/Application Support/Zorlan/SublimeBridge")
        finally:
            ZorlanSublime.__file__ = saved
            if variable is not None:
                os.environ["ZORLAN_BRIDGE_ROOT"] = variable


if __name__ == "__main__":
    unittest.main()
