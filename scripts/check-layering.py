#!/usr/bin/env python3
"""Fails when a module includes a header of a module it does not depend on.

The `zorlan_module(NAME DEPS ...)` lines of CMakeLists.txt are the one place that says what may use what. Every
module gets the whole Sources/ folder as its include path, so the compiler cannot refuse a wrong include; this
check does. A module may include itself and everything it links, directly or through its dependencies (PUBLIC
linking makes them transitive). The tests of a module (Tests/<Module>Tests/) may include what their binary links:
the module, its dependencies, GoogleTest, header-only fixtures of those modules' tests, and the shared helpers in
Tests/Support, whose own includes are checked as if the test had written them. Sources/main.cpp may include what
the application module may. Standard and system headers are always allowed; the third-party headers listed in
THIRD_PARTY need their library among the module's dependencies, which keeps Qt out of the cores.

Usage: check-layering.py [--root DIR]     check a source tree (default: this repository)
       check-layering.py --self-test      check the check against small trees of its own
"""

import argparse
import os
import re
import sys
import tempfile

# Third-party headers by the start of their include path, and the prefix of the CMake targets that provide them.
THIRD_PARTY = [
    (re.compile(r"^(gtest|gmock)/"), "GTest::"),
    (re.compile(r"^benchmark/"), "benchmark::"),
    (re.compile(r"^nlohmann/"), "nlohmann_json::"),
    (re.compile(r"^utf8proc\.h$"), "PkgConfig::UTF8PROC"),
    (re.compile(r"^openssl/"), "OpenSSL::"),
    (re.compile(r"^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*$)"), "Qt6::"),
    (re.compile(r"^qt6keychain/"), "qt6keychain"),
]
TEST_LIBRARIES = {"GTest::gmock", "GTest::gtest_main"}
# The cores run without any desktop: they may never depend on the platform layer or Qt, whatever CMakeLists.txt
# is changed to say.
CORES = ["ZorlanFoundation", "ZorlanModeContracts", "ZorlanCore", "ZorlanStripCore"]
CORE_FORBIDDEN = ["MacPlatform", "Qt6::"]
# The application's logic reaches the platform layer but never Qt: what it needs of a Qt module is an interface on
# its own side that the Qt module implements, so its rules and controllers run and are tested without Qt.
QT_FREE = ["Zorlan"]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
MODULE_CALL = re.compile(r"\bzorlan_module\s*\(([^)]*)\)", re.S)
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".ipp")


def read_modules(cmake_text):
    """Maps each module to its direct dependencies, in the order CMakeLists.txt declares them."""
    return read_module_calls(cmake_text)[0]


def read_module_calls(cmake_text):
    """The modules' direct dependencies and their folders under Sources/ (FOLDER, else the module's name)."""
    text = "\n".join(line.split("#", 1)[0] for line in cmake_text.splitlines())
    modules, folders = {}, {}
    for call in MODULE_CALL.finditer(text):
        words = call.group(1).split()
        if not words:
            continue
        name, deps, folder, keyword = words[0], [], words[0], None
        for word in words[1:]:
            if word in ("DEPS", "FOLDER"):
                keyword = word
            elif keyword == "FOLDER":
                folder, keyword = word, None
            elif keyword == "DEPS":
                deps.append(word)
        modules[name], folders[name] = deps, folder
    return modules, folders


def tests_folder(folder):
    """A module's tests folder under Tests/: Zorlan/Account → ZorlanTests/Account."""
    first, _, rest = folder.partition("/")
    return first + "Tests" + ("/" + rest if rest else "")


def closure(modules, name):
    """Everything the module may use: itself, its dependencies and theirs."""
    seen, pending = set(), [name]
    while pending:
        current = pending.pop()
        if current in seen:
            continue
        seen.add(current)
        pending.extend(modules.get(current, []))
    return seen


def provides(allowed, target_prefix):
    return any(dep == target_prefix or dep.startswith(target_prefix) for dep in allowed)


def source_files(folder):
    for directory, subfolders, files in os.walk(folder):
        subfolders.sort()
        for file in sorted(files):
            if file.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, file)


class Checker:
    def __init__(self, root):
        self.root = root
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as cmake:
            self.modules, self.folders = read_module_calls(cmake.read())
        self.problems = []

    def owner_of(self, path, folder_of):
        """The module whose folder (as `folder_of` names it) holds `path` most closely, or None."""
        best = None
        for module in self.modules:
            folder = folder_of(self.folders[module])
            if path.startswith(folder + "/") and (best is None or len(folder) > len(folder_of(self.folders[best]))):
                best = module
        return best

    def module_files(self, base, module, folder_of):
        """The files of a module's folder under `base`, without those of modules nested inside it."""
        folder = folder_of(self.folders[module])
        for path in source_files(os.path.join(base, folder)):
            relative = os.path.relpath(path, base).replace(os.sep, "/")
            if self.owner_of(relative, folder_of) == module:
                yield path

    def relative(self, path):
        return os.path.relpath(path, self.root)

    def report(self, path, number, line, message):
        self.problems.append(f"{self.relative(path)}:{number}: {line.strip()}\n    {message}")

    def check_file(self, path, owner, allowed, home, in_tests, visited):
        """Checks one file's includes against what `owner` may use; `home` is the folder its own headers live in."""
        if path in visited:
            return
        visited.add(path)
        with open(path, encoding="utf-8", errors="replace") as source:
            lines = source.read().splitlines()
        for number, line in enumerate(lines, start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, header = match.group(1) == '"', match.group(2)
            if not quoted:
                for pattern, target in THIRD_PARTY:
                    if pattern.search(header) and not provides(allowed, target):
                        self.report(path, number, line,
                                    f"{owner} does not link {target.rstrip(':')} (its dependencies in "
                                    f"CMakeLists.txt: {self.describe(owner)})")
                continue  # the standard library and the system's headers
            first = header.split("/", 1)[0]
            module = self.owner_of(header, lambda folder: folder)
            if "/" in header and module:
                if module not in allowed:
                    self.report(path, number, line,
                                f"{owner} does not depend on {module} (its dependencies in CMakeLists.txt: "
                                f"{self.describe(owner)})")
                continue
            fixtures = self.owner_of(header, tests_folder)
            if "/" in header and fixtures:
                if not in_tests or fixtures not in allowed:
                    self.report(path, number, line, f"{owner} may not use the test fixtures of {fixtures}Tests")
                continue
            if first == "Support" and in_tests:
                support = os.path.join(self.root, "Tests", header)
                if os.path.isfile(support):
                    self.check_file(support, owner, allowed, os.path.dirname(support), in_tests, visited)
                    continue
            beside = os.path.normpath(os.path.join(os.path.dirname(path), header))
            if os.path.isfile(beside) and beside.startswith(home + os.sep):
                continue  # the module's own header, checked on its own
            self.report(path, number, line, f"{header} is neither a module's header nor one beside this file")

    def describe(self, module):
        deps = sorted(dep for dep in closure(self.modules, module) - {module} if dep in self.modules)
        return ", ".join(deps) if deps else "none"

    def check_cores(self):
        for core in CORES:
            if core not in self.modules:
                continue
            for dep in sorted(closure(self.modules, core)):
                if any(dep == forbidden or dep.startswith(forbidden) for forbidden in CORE_FORBIDDEN):
                    self.problems.append(f"CMakeLists.txt: {core} depends on {dep}\n    the cores ({', '.join(CORES)}) "
                                         "never use the platform layer or Qt")
        for module in QT_FREE:
            if module not in self.modules:
                continue
            for dep in sorted(closure(self.modules, module)):
                if dep.startswith("Qt6::"):
                    self.problems.append(f"CMakeLists.txt: {module} depends on {dep}\n    {module} never uses Qt: "
                                         "a Qt module implements an interface declared on its side")

    def run(self):
        self.check_cores()
        for module in self.modules:
            allowed = closure(self.modules, module)
            folder = os.path.join(self.root, "Sources", self.folders[module])
            for path in self.module_files(os.path.join(self.root, "Sources"), module, lambda f: f):
                self.check_file(path, module, allowed, folder, False, set())
            tests = os.path.join(self.root, "Tests", tests_folder(self.folders[module]))
            test_allowed = allowed | TEST_LIBRARIES
            for path in self.module_files(os.path.join(self.root, "Tests"), module, tests_folder):
                self.check_file(path, module + "Tests", test_allowed, tests, True, set())
        main = os.path.join(self.root, "Sources", "main.cpp")
        entry = next((name for name in ("ZorlanApp", "Zorlan") if name in self.modules), None)
        if os.path.isfile(main) and entry:
            self.check_file(main, "zorlan", closure(self.modules, entry), os.path.dirname(main), False, set())
        return self.problems


def check(root):
    problems = Checker(root).run()
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"layering: {len(problems)} include(s) break the module dependencies of CMakeLists.txt",
              file=sys.stderr)
    return 1 if problems else 0


# ---- Self-test ----

FIXTURE_CMAKE = """\
zorlan_module(Base DEPS nlohmann_json::nlohmann_json)  # a comment with zorlan_module(Fake DEPS Top)
zorlan_module(Platform DEPS Base)
zorlan_module(Core DEPS Base)
zorlan_module(Top DEPS Core
                       Platform)
"""


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as file:
        file.write(text)


def self_test():
    cases = [
        ("a clean tree passes", {}, []),
        ("a module includes one it does not depend on",
         {"Sources/Core/Rule.cpp": '#include <vector>\n#include "Core/Rule.hpp"\n#include "Platform/Window.hpp"\n'},
         ['Sources/Core/Rule.cpp:3: #include "Platform/Window.hpp"', "Core does not depend on Platform"]),
        ("a dependency of a dependency is allowed",
         {"Sources/Top/App.cpp": '#include "Base/Clock.hpp"\n#include <nlohmann/json.hpp>\n'}, []),
        ("a lower module includes a higher one",
         {"Sources/Base/Clock.cpp": '#include "Top/App.hpp"\n'},
         ['Sources/Base/Clock.cpp:1: #include "Top/App.hpp"', "Base does not depend on Top"]),
        ("a core includes Qt",
         {"Sources/Core/View.cpp": "#include <QtWidgets/QWidget>\n#include <QString>\n"},
         ["Sources/Core/View.cpp:1: #include <QtWidgets/QWidget>", "Sources/Core/View.cpp:2: #include <QString>",
          "Core does not link Qt6"]),
        ("a test includes a module its binary does not link",
         {"Tests/CoreTests/RuleTests.cpp": '#include <gtest/gtest.h>\n#include "Core/Rule.hpp"\n'
                                          '#include "Platform/Window.hpp"\n'},
         ['Tests/CoreTests/RuleTests.cpp:3: #include "Platform/Window.hpp"', "CoreTests does not depend on Platform"]),
        ("a shared test helper counts for the test that includes it",
         {"Tests/Support/FakePlatform.hpp": '#include "Platform/Window.hpp"\n',
          "Tests/CoreTests/RuleTests.cpp": '#include "Support/FakePlatform.hpp"\n',
          "Tests/TopTests/AppTests.cpp": '#include "Support/FakePlatform.hpp"\n#include "CoreTests/Fixture.hpp"\n',
          "Tests/CoreTests/Fixture.hpp": '#include "Core/Rule.hpp"\n'},
         ['Tests/Support/FakePlatform.hpp:1: #include "Platform/Window.hpp"', "CoreTests does not depend on Platform"]),
        ("a test uses the fixtures of a module it does not link",
         {"Tests/CoreTests/RuleTests.cpp": '#include "PlatformTests/Fixture.hpp"\n',
          "Tests/PlatformTests/Fixture.hpp": "\n"},
         ['Tests/CoreTests/RuleTests.cpp:1: #include "PlatformTests/Fixture.hpp"']),
        ("a header beside the file and GoogleTest only in tests",
         {"Tests/CoreTests/RuleTests.cpp": '#include "Fixture.hpp"\n', "Tests/CoreTests/Fixture.hpp": "\n",
          "Sources/Core/Rule.cpp": "#include <gtest/gtest.h>\n"},
         ["Sources/Core/Rule.cpp:1: #include <gtest/gtest.h>", "Core does not link GTest"]),
        ("a core made to depend on the platform",
         {"CMakeLists.txt": "zorlan_module(MacPlatform)\nzorlan_module(ZorlanCore DEPS Qt6::Widgets)\n"
                            "zorlan_module(ZorlanStripCore DEPS Mid)\nzorlan_module(Mid DEPS MacPlatform)\n"},
         ["CMakeLists.txt: ZorlanCore depends on Qt6::Widgets", "CMakeLists.txt: ZorlanStripCore depends on MacPlatform"]),
        ("the application's logic made to depend on Qt, directly or through a module",
         {"CMakeLists.txt": "zorlan_module(MacPlatform)\nzorlan_module(Views DEPS Qt6::Widgets)\n"
                            "zorlan_module(Zorlan DEPS MacPlatform Views)\n",
          "Sources/Zorlan/Card.cpp": "#include <QWidget>\n"},
         ["CMakeLists.txt: Zorlan depends on Qt6::Widgets", "Zorlan never uses Qt"]),
        ("a module in a folder of another keeps its dependencies to itself",
         {"CMakeLists.txt": FIXTURE_CMAKE + "zorlan_module(Net FOLDER Top/Net DEPS Base Qt6::Network)\n",
          "Sources/Top/Net/Client.cpp": '#include <QTcpServer>\n#include "Top/Net/Client.hpp"\n#include "Base/Base.hpp"\n',
          "Sources/Top/Net/Client.hpp": "\n",
          "Sources/Top/Screen.cpp": '#include <QString>\n#include "Top/Net/Client.hpp"\n',
          "Tests/TopTests/Net/ClientTests.cpp": '#include <QTcpSocket>\n#include "Top/Net/Client.hpp"\n',
          "Tests/TopTests/ScreenTests.cpp": '#include "TopTests/Net/Fixture.hpp"\n',
          "Tests/TopTests/Net/Fixture.hpp": "\n"},
         ["Sources/Top/Screen.cpp:1: #include <QString>", "Top does not link Qt6",
          'Sources/Top/Screen.cpp:2: #include "Top/Net/Client.hpp"', "Top does not depend on Net",
          'Tests/TopTests/ScreenTests.cpp:1: #include "TopTests/Net/Fixture.hpp"']),
        ("an include that is no module's header",
         {"Sources/Core/Rule.cpp": '#include "Elsewhere/Thing.hpp"\n'},
         ['Sources/Core/Rule.cpp:1: #include "Elsewhere/Thing.hpp"', "neither a module's header"]),
    ]
    failures = 0
    for name, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write(root, "CMakeLists.txt", FIXTURE_CMAKE)
            for module in ("Base", "Platform", "Core", "Top"):
                write(root, f"Sources/{module}/{module}.cpp", f'#include "{module}/{module}.hpp"\n#include <string>\n')
            for path, text in files.items():
                write(root, path, text)
            output = "\n".join(Checker(root).run())
        missing = [text for text in expected if text not in output]
        if missing or (not expected and output):
            failures += 1
            print(f"self-test: {name}: expected {expected or 'no problems'}, got:\n{output or '(no problems)'}",
                  file=sys.stderr)
    print(f"self-test: {len(cases) - failures} of {len(cases)} cases pass")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description="Checks #include lines against the module dependencies.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--self-test", action="store_true")
    arguments = parser.parse_args()
    return self_test() if arguments.self_test else check(os.path.abspath(arguments.root))


if __name__ == "__main__":
    sys.exit(main())
