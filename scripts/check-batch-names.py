#!/usr/bin/env python3
"""Fails when two source files that the batched build may compile as one share a file-local name.

The suite's build joins the .cpp files of a module (and of the application's tests) in batches of eight, in path
order, so a name declared at file level in an anonymous namespace must differ from those of the files near it: a type
or constant of one name, an alias of one name to different things, or functions of one name would be defined twice,
or overloaded ambiguously, in one batch. Files closer than eight places in path order are compared, since a file
added or removed between them moves the batch boundaries. Prints `path: name (other path)` for each clash."""
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BATCH = 8
# The batched targets: each module's folder (less the modules nested in it), the larger test binaries and the fuzz
# targets' replay program; the files a batch joins end in ".cpp", or in the suffix given third.
TARGETS = {
    "ZorlanAccount": ("Sources/Zorlan/Account", []),
    "Zorlan": ("Sources/Zorlan", ["Sources/Zorlan/Account"]),
    "ZorlanTests": ("Tests/ZorlanTests", ["Tests/ZorlanTests/Account"]),
    "ZorlanCoreTests": ("Tests/ZorlanCoreTests", []),
    "ZorlanStripRuntimeTests": ("Tests/ZorlanStripRuntimeTests", []),
    "ZorlanUITests": ("Tests/ZorlanUITests", []),
    "ZorlanWindowPlatformTests": ("Tests/ZorlanWindowPlatformTests", []),
    "ZorlanAppTests": ("Tests/ZorlanAppTests", []),
    # The replay program joins the fuzz targets' own files (ReplayMain.cpp and SeedWriter.cpp stay apart).
    "FuzzReplay": ("fuzz", [], "Fuzzer.cpp"),
}
for name in sorted(os.listdir(os.path.join(ROOT, "Sources"))):
    if os.path.isdir(os.path.join(ROOT, "Sources", name)) and name not in TARGETS:
        TARGETS[name] = ("Sources/" + name, [])

ALIAS = re.compile(r"^(?:using|namespace)\s+(\w+)\s*=\s*(.*?);")
# `using other::name;` brings a name in as well: next to a function of that name a call becomes ambiguous.
USING = re.compile(r"^using\s+((?:\w+::)+(\w+))\s*;")
TYPE = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:struct|class|enum class|enum|union)\s+(\w+)")
FUNCTION = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:static\s+|inline\s+|constexpr\s+)*[\w:<>,\*&\s]+?[\s\*&](\w+)\s*\((.*)$")
VARIABLE = re.compile(r"^(?:static\s+|inline\s+|constexpr\s+|const\s+|thread_local\s+)*[\w:<>,\*&\s]+?[\s\*&](\w+)\s*(?:=|\{|\[|;)")
ANONYMOUS = re.compile(r"^namespace \{\n(.*?)^\}  // namespace\s*$", re.S | re.M)


def declarations(path):
    """(name, kind, what) of each column-0 declaration inside the file's anonymous namespaces."""
    with open(path, encoding="utf-8", errors="replace") as source:
        text = source.read()
    found = set()
    for block in ANONYMOUS.findall(text):
        for line in block.split("\n"):
            if not line or line[0] in " \t/#})" or line.startswith(("using namespace", "TEST", "INSTANTIATE")):
                continue
            using = USING.match(line)
            if using:
                found.add((using.group(2), "using", using.group(1)))
                continue
            for kind, pattern in (("alias", ALIAS), ("type", TYPE), ("function", FUNCTION), ("variable", VARIABLE)):
                match = pattern.match(line)
                if match:
                    what = match.group(2).strip() if kind in ("alias", "function") else ""
                    found.add((match.group(1), kind, what))
                    break
    return found


def clash(first, second):
    # Aliases to one and the same thing may repeat; anything else of one name clashes (functions of one name too:
    # even when their parameters differ, a call can become ambiguous).
    # Two using-declarations of one name almost always name one thing, however spelt.
    if first[1] == second[1] == "using":
        return False
    return not (first[1] == second[1] == "alias" and first[2] == second[2])


def main():
    failures = 0
    for target, (folder, nested, *suffix) in sorted(TARGETS.items()):
        suffix = suffix[0] if suffix else ".cpp"
        files = []
        for directory, _, names in os.walk(os.path.join(ROOT, folder)):
            relative = os.path.relpath(directory, ROOT)
            if any(relative == other or relative.startswith(other + "/") for other in nested):
                continue
            files += [os.path.join(relative, name) for name in names if name.endswith(suffix)]
        files.sort()
        names = [collections.defaultdict(list) for _ in files]
        for index, path in enumerate(files):
            for declaration in declarations(os.path.join(ROOT, path)):
                names[index][declaration[0]].append(declaration)
        for index, path in enumerate(files):
            for other in range(index + 1, min(index + BATCH, len(files))):
                for name in names[index].keys() & names[other].keys():
                    if any(clash(a, b) for a in names[index][name] for b in names[other][name]):
                        print(f"{path}: {name} ({files[other]})")
                        failures += 1
    if failures:
        print(f"{failures} file-local name(s) would clash in the batched build; give each a name of its own file")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
