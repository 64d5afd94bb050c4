# Zorlan bridge for Sublime Text 4 (Python 3.8 plug-in host).
#
# Zorlan and this plug-in never talk directly: they share a private folder. Zorlan writes "config.json" (whether
# the bridge is on, and a token for its current run); the plug-in keeps "snapshot.json" current with every window
# and tab, and answers each file in "requests" with a file of the same name in "responses".
#
# Anything that can write into that folder could ask for a tab to be closed without saving, so a request is acted
# on only while the configuration is on, only with this run's token, only before its deadline, and a discard only
# for a tab that has not changed since it was prepared.

import json
import os
import time
import uuid

import sublime

POLL_INTERVAL_MS = 250
SNAPSHOT_INTERVAL = 1.0  # seconds; Zorlan trusts a snapshot for 3 s
MAX_FILE_BYTES = 64 * 1024
ACTIONS = ("prepare_save", "prepare_discard", "close_saved", "discard", "focus", "close")


def bridge_root():
    override = os.environ.get("ZORLAN_BRIDGE_ROOT")
    if override:
        return override
    # The package sits in "<Application Support>/<editor>/Packages/ZorlanBridge"; the bridge in
    # "<Application Support>/Zorlan/SublimeBridge".
    package = os.path.dirname(os.path.abspath(__file__))
    support = os.path.dirname(os.path.dirname(os.path.dirname(package)))
    return os.path.join(support, "Zorlan", "SublimeBridge")


def read_json(path):
    """The object in a file, or None when it is missing, too large, not JSON or not an object."""
    try:
        with open(path, "rb") as handle:
            data = handle.read(MAX_FILE_BYTES + 1)
    except OSError:
        return None
    if len(data) > MAX_FILE_BYTES:
        return None
    try:
        value = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    return value if isinstance(value, dict) else None


def write_whole(path, value):
    """Writes under a temporary name and renames, so a reader never sees half a file."""
    folder, name = os.path.split(path)
    temporary = os.path.join(folder, ".{}.{}.tmp".format(name, uuid.uuid4().hex))
    try:
        with open(temporary, "w", encoding="utf-8") as handle:
            json.dump(value, handle, separators=(",", ":"))
        os.replace(temporary, path)
    except OSError:
        try:
            os.remove(temporary)
        except OSError:
            pass
        return False
    return True


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def view_title(view):
    name = view.name()
    if name:
        return name
    path = view.file_name()
    return os.path.basename(path) if path else "untitled"


class Bridge:
    def __init__(self, root=None, clock=time.time):
        self.root = root or bridge_root()
        self.clock = clock
        self.session = str(uuid.uuid4()).upper()
        self.tickets = {}  # ticket -> (purpose, view id, buffer revision when prepared)
        self.last_snapshot = None

    # ---- Configuration ----

    def active_token(self):
        """The token of Zorlan's current run while the bridge is on, else None."""
        config = read_json(os.path.join(self.root, "config.json"))
        if not config or config.get("active") is not True:
            return None
        token = config.get("token")
        return token if isinstance(token, str) and token else None

    # ---- One turn ----

    def tick(self):
        token = self.active_token()
        if token is None:
            self.tickets.clear()
            return
        now = self.clock()
        if self.last_snapshot is None or now - self.last_snapshot >= SNAPSHOT_INTERVAL:
            if write_whole(os.path.join(self.root, "snapshot.json"), self.snapshot(now)):
                self.last_snapshot = now
        self.answer_requests(token)

    def snapshot(self, now):
        windows = []
        for window in sublime.windows():
            active = window.active_view()
            entry = {"id": window.id(), "views": [self.describe(window, view, view == active)
                                                  for view in window.views()]}
            if active is not None:
                if active.file_name():
                    entry["activePath"] = active.file_name()
                entry["activeName"] = view_title(active)
            windows.append(entry)
        current = sublime.active_window()
        return {
            "version": 1,
            "session": self.session,
            "pid": os.getpid(),
            "timestamp": now,
            "activeWindowID": current.id() if current is not None else None,
            "windows": windows,
        }

    def describe(self, window, view, active):
        entry = {
            "session": self.session,
            "windowID": window.id(),
            "viewID": view.id(),
            "bufferID": view.buffer_id(),
            "title": view_title(view),
            "revision": view.change_count(),
            "active": active,
            "dirty": view.is_dirty(),
            "readOnly": view.is_read_only(),
        }
        if view.file_name():
            entry["path"] = view.file_name()
        return entry

    # ---- Requests ----

    def answer_requests(self, token):
        folder = os.path.join(self.root, "requests")
        try:
            names = sorted(os.listdir(folder))
        except OSError:
            return
        for name in names:
            if not name.endswith(".json") or name.startswith("."):
                continue
            request = read_json(os.path.join(folder, name))
            if request is None or not self.is_genuine(request, token, name[:-len(".json")]):
                continue
            ok, ticket = self.perform(request)
            response = {"requestID": request["requestID"], "ok": ok}
            if ticket is not None:
                response["ticket"] = ticket
            if write_whole(os.path.join(self.root, "responses", name), response):
                try:
                    os.remove(os.path.join(folder, name))
                except OSError:
                    pass

    def is_genuine(self, request, token, name):
        deadline = request.get("deadline")
        return (request.get("token") == token
                and request.get("requestID") == name
                and request.get("action") in ACTIONS
                and isinstance(request.get("reference"), dict)
                and isinstance(deadline, (int, float)) and not isinstance(deadline, bool)
                and self.clock() < deadline)

    def find_view(self, reference):
        if reference.get("session") != self.session:
            return None, None
        window_id, view_id, buffer_id = (reference.get("windowID"), reference.get("viewID"),
                                         reference.get("bufferID"))
        if not (is_int(window_id) and is_int(view_id) and is_int(buffer_id)):
            return None, None
        for window in sublime.windows():
            if window.id() != window_id:
                continue
            for view in window.views():
                if view.id() == view_id and view.buffer_id() == buffer_id:
                    return window, view
        return None, None

    def perform(self, request):
        """(ok, ticket) for one genuine request."""
        action = request["action"]
        window, view = self.find_view(request["reference"])
        if view is None:
            return False, None
        if action == "focus":
            window.focus_view(view)
            return True, None
        if action == "close":
            return self.close(window, view), None
        if action in ("prepare_save", "prepare_discard"):
            purpose = "save" if action == "prepare_save" else "discard"
            # A changed tab without a file cannot be saved without asking the user where.
            if purpose == "save" and view.is_dirty() and (not view.file_name() or view.is_read_only()):
                return False, None
            ticket = str(uuid.uuid4()).upper()
            self.tickets[ticket] = (purpose, view.id(), view.change_count())
            return True, ticket
        purpose = "save" if action == "close_saved" else "discard"
        prepared = self.tickets.pop(request.get("ticket"), None) if isinstance(request.get("ticket"), str) else None
        if prepared is None or prepared[0] != purpose or prepared[1] != view.id():
            return False, None
        if purpose == "discard":
            # Edits made after the prepare were not part of what the user agreed to lose.
            if view.change_count() != prepared[2]:
                return False, None
            view.set_scratch(True)
        elif view.is_dirty():
            view.run_command("save")
            if view.is_dirty():
                return False, None
        return self.close(window, view), None

    def close(self, window, view):
        window.focus_view(view)
        return bool(view.close())


_bridge = None


def _loop():
    if _bridge is None:
        return
    try:
        _bridge.tick()
    finally:
        sublime.set_timeout(_loop, POLL_INTERVAL_MS)


def plugin_loaded():
    global _bridge
    _bridge = Bridge()
    sublime.set_timeout(_loop, POLL_INTERVAL_MS)


def plugin_unloaded():
    global _bridge
    _bridge = None
