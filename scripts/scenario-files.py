#!/usr/bin/env python3
"""Makes the documents a scenario's windows name in the home folder ("~/…" or "file://~/…"), so that the program
finds them on disk as it would on a Mac: pins, folders, saving and opening saved documents need real files.

Usage: scenario-files.py SCENARIO [HOME]   (HOME defaults to $HOME; files that exist are left as they are)

run.sh calls it inside its throwaway home; never point it at a home whose files matter."""
import json
import os
import sys
import urllib.parse


def home_paths(scenario, home):
    for application in scenario.get("applications") or []:
        for window in application.get("windows") or []:
            document = window.get("document")
            if not isinstance(document, str):
                continue
            if document.startswith("~/"):
                yield os.path.join(home, document[2:])
            elif document.startswith("file://~/"):
                yield os.path.join(home, urllib.parse.unquote(document[len("file://~/"):]))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    home = sys.argv[2] if len(sys.argv) == 3 else os.environ.get("HOME", "")
    if not home.startswith("/"):
        sys.exit("scenario-files: the home folder must be an absolute path")
    with open(sys.argv[1], encoding="utf-8") as file:
        scenario = json.load(file)
    root = os.path.realpath(home)
    for path in home_paths(scenario, home):
        # A name with ".." in it stays inside the home folder, or is left out.
        if not os.path.realpath(path).startswith(root + os.sep):
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not os.path.exists(path):
            with open(path, "w", encoding="utf-8") as file:
                file.write(os.path.basename(path) + "\n")


if __name__ == "__main__":
    main()
