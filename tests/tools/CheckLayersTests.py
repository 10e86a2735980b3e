#!/usr/bin/env python3
"""tools/check-layers.py on small trees: each case plants one include and expects it passed or refused."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-layers.py")

# Headers every case's tree holds; a case adds one source with one include.
TREE = ["platform/core/Error.h", "platform/media/CaptureSession.h", "platform/audio/AudioHardware.h",
        "logging/ZQLog.h", "foundation/Lock.h", "recording/RecordingClock.h",
        "recording/systemaudio/AudioHardwareAccess.h", "tests/support/MainQueue.h",
        "tests/recording/RecordingTestSupport.h"]

CASES = [
    # (source, include, passes)
    ("platform/media/CaptureSession.cpp", "platform/core/Error.h", True),
    ("platform/media/CaptureSession.cpp", "CaptureSession.h", True),
    ("recording/RecordingClock.cpp", "foundation/Lock.h", True),
    ("recording/RecordingClock.cpp", "logging/ZQLog.h", True),
    ("foundation/Lock.cpp", "platform/media/CaptureSession.h", True),
    ("tests/platform/core/ErrorTests.cpp", "tests/support/MainQueue.h", True),
    ("tests/recording/RecordingClockTests.cpp", "RecordingTestSupport.h", True),
    ("tests/recording/systemaudio/AccessTests.cpp", "recording/systemaudio/AudioHardwareAccess.h", True),
    # platform knows nothing above it, and platform/core nothing else of platform
    ("platform/core/Error.cpp", "platform/media/CaptureSession.h", False),
    ("platform/core/Error.cpp", "../media/CaptureSession.h", False),
    ("platform/media/CaptureSession.cpp", "foundation/Lock.h", False),
    ("platform/audio/AudioHardware.cpp", "logging/ZQLog.h", False),
    # no module includes from a layer above it
    ("foundation/Lock.cpp", "recording/RecordingClock.h", False),
    ("logging/ZQLog.cpp", "platform/core/Error.h", False),
    ("recording/systemaudio/AudioHardwareAccess.cpp", "recording/RecordingClock.h", False),
    # tests follow the layer of the code they test, and the code never reaches into tests
    ("tests/platform/core/ErrorTests.cpp", "recording/RecordingClock.h", False),
    ("tests/platform/core/ErrorTests.cpp", "tests/recording/RecordingTestSupport.h", False),
    ("tests/recording/systemaudio/AccessTests.cpp", "recording/RecordingClock.h", False),
    ("platform/core/Error.cpp", "tests/support/MainQueue.h", False),
    # a folder the table does not know
    ("newfolder/Thing.cpp", "platform/core/Error.h", False),
]


def check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(text)
        return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for source, include, passes in CASES:
            with self.subTest(source=source, include=include):
                files = {header: "#pragma once\n" for header in TREE}
                files[source] = f'#include <vector>\n#include "{include}"\n'
                result = check(files)
                self.assertEqual(result.returncode == 0, passes, result.stdout + result.stderr)
                if not passes:
                    self.assertIn(source, result.stderr)

    def test_names_the_line_of_the_wrong_include(self):
        files = {header: "#pragma once\n" for header in TREE}
        files["platform/core/Error.cpp"] = ('#include "platform/core/Error.h"\n\n'
                                            '#include "recording/RecordingClock.h"\n')
        result = check(files)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("platform/core/Error.cpp:3: includes recording/RecordingClock.h", result.stderr)

    def test_the_tree_itself_follows_the_layers(self):
        result = subprocess.run([sys.executable, CHECKER], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
