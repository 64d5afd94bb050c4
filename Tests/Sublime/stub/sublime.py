"""A stand-in for the editor's own `sublime` module: windows and views held in memory, recording what the plug-in
does to them. Only what ZorlanSublime.py uses is here."""

_windows = []
_active_window = None
_next_id = [100]


def _new_id():
    _next_id[0] += 1
    return _next_id[0]


class View:
    def __init__(self, window, path=None, name="", dirty=False, read_only=False):
        self.window = window
        self._id = _new_id()
        self._buffer_id = _new_id()
        self.path = path
        self._name = name
        self.dirty = dirty
        self.read_only = read_only
        self.changes = 1
        self.scratch = False
        self.saves = 0
        self.closed = False
        self.closed_dirty = None  # whether unsaved changes were thrown away by the close

    def id(self):
        return self._id

    def buffer_id(self):
        return self._buffer_id

    def file_name(self):
        return self.path

    def name(self):
        return self._name

    def change_count(self):
        return self.changes

    def is_dirty(self):
        return self.dirty

    def is_read_only(self):
        return self.read_only

    def set_scratch(self, scratch):
        self.scratch = scratch

    def run_command(self, command):
        if command == "save" and self.path and not self.read_only:
            self.saves += 1
            self.dirty = False

    def edit(self):
        self.changes += 1
        self.dirty = True

    def close(self):
        # The real editor asks the user about unsaved changes unless the view is scratch.
        if self.dirty and not self.scratch:
            return False
        self.closed = True
        self.closed_dirty = self.dirty
        self.window._views.remove(self)
        return True


class Window:
    def __init__(self):
        self._id = _new_id()
        self._views = []
        self._active = None

    def id(self):
        return self._id

    def views(self):
        return list(self._views)

    def active_view(self):
        return self._active if self._active in self._views else None

    def focus_view(self, view):
        self._active = view

    def add(self, **properties):
        view = View(self, **properties)
        self._views.append(view)
        if self._active is None:
            self._active = view
        return view


def reset():
    global _active_window
    _windows.clear()
    _active_window = None


def new_window():
    global _active_window
    window = Window()
    _windows.append(window)
    if _active_window is None:
        _active_window = window
    return window


def windows():
    return list(_windows)


def active_window():
    return _active_window


def set_timeout(callback, delay=0):
    pass
