#!/usr/bin/env python3
"""Fails when a source includes a header from a folder its layer may not use (ARCHITECTURE.md, section 3).

Usage: tools/check-layers.py [source root]   (default: the repository holding this script)
"""
import os
import re
import sys

# What the sources of each folder may include besides their own folder. A folder without a row takes
# the row of its nearest parent that has one; a source in a folder with no row at all is an error, so
# a new top-level folder gets its row here. tests/<folder> may include what <folder> may, <folder>
# itself and tests/support.
PLATFORM = ["platform/core", "platform/ui", "platform/media", "platform/audio", "platform/security",
            "platform/net"]
BELOW_APPLICATION = PLATFORM + ["logging"]
ALLOWED = {
    "platform/core": [],
    "platform/ui": ["platform/core", "platform/media"],
    "platform/media": ["platform/core", "platform/audio"],
    "platform/audio": ["platform/core"],
    "platform/security": ["platform/core"],
    "platform/net": ["platform/core"],
    "logging": [],
    "update": BELOW_APPLICATION,
    "update-installer": BELOW_APPLICATION,
    "update-launcher": BELOW_APPLICATION,
    "foundation": BELOW_APPLICATION,
    "recording": BELOW_APPLICATION + ["foundation", "recording/systemaudio"],
    "recording/systemaudio": BELOW_APPLICATION + ["foundation"],
    "export": BELOW_APPLICATION + ["update", "foundation", "recording"],
    "app": BELOW_APPLICATION + ["update", "foundation", "recording", "recording/systemaudio", "export"],
    "loopback-postinstall": BELOW_APPLICATION + ["foundation"],
    "audio-companion": BELOW_APPLICATION + ["foundation"],
    # The signing command and the programs packed as bundle resources (the loopback installer).
    "tools": BELOW_APPLICATION,
    "resources": BELOW_APPLICATION + ["foundation"],
    "tests/support": PLATFORM,
    # The fuzz targets drive the readers of every layer that reads outside input.
    "tests/fuzz": BELOW_APPLICATION + ["update", "foundation", "recording", "export"],
    "bench": BELOW_APPLICATION + ["update", "foundation", "recording", "app", "tests/support"],
}

# Test folders with rows of their own instead of their module's.
OWN_ROWS = ("tests/support", "tests/fuzz")

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
SKIPPED_FOLDERS = {".git", ".cache"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*[<"]([^>"]+)[>"]', re.MULTILINE)


def unit_of(folder):
    """The row that governs a folder: its nearest named folder, or tests/<that> for a test folder."""
    if folder.startswith("tests/") and not any((folder + "/").startswith(own + "/") for own in OWN_ROWS):
        module = unit_of(folder[len("tests/"):])
        return None if module is None else "tests/" + module
    while folder:
        if folder in ALLOWED:
            return folder
        folder = os.path.dirname(folder)
    return None


def allowed_for(unit):
    if unit.startswith("tests/") and unit not in OWN_ROWS:
        module = unit[len("tests/"):]
        return ALLOWED[module] + [module, "tests/support"]
    return ALLOWED[unit]


def resolve(root, source, included):
    """The tree path of an included header: beside the source first, then from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), included))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    if os.path.isfile(os.path.join(root, included)):
        return os.path.normpath(included)
    return None  # a system or library header


def sources(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders
                               if d not in SKIPPED_FOLDERS and not d.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root)


def problems(root):
    for source in sources(root):
        unit = unit_of(os.path.dirname(source))
        if unit is None:
            yield f"{source}: its folder has no row in tools/check-layers.py"
            continue
        allowed = allowed_for(unit)
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as file:
            text = file.read()
        for match in INCLUDE.finditer(text):
            header = resolve(root, source, match.group(1))
            if header is None:
                continue
            target = unit_of(os.path.dirname(header))
            if target == unit or target in allowed:
                continue
            line = text.count("\n", 0, match.start()) + 1
            yield f"{source}:{line}: includes {header} ({target}), which {unit} may not use"


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    found = list(problems(root))
    for problem in found:
        print(problem, file=sys.stderr)
    if found:
        print(f"check-layers: {len(found)} includes cross the layers of ARCHITECTURE.md", file=sys.stderr)
        return 1
    print("check-layers: every include follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
