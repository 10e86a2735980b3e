#!/usr/bin/env python3
"""The built application bundle carries a validly signed loopback driver of the configured version."""
import os
import plistlib
import subprocess
import sys

qmo_sign, app, version = sys.argv[1:4]
resources = os.path.join(app, "Contents", "Resources")
driver = os.path.join(resources, "QuillmoteLoopback.driver")

info = plistlib.load(open(os.path.join(driver, "Contents", "Info.plist"), "rb"))
assert info["CFBundleVersion"] == version, info
assert info["CFBundleShortVersionString"] == version, info
executable = os.path.join(driver, "Contents", "MacOS", info["CFBundleExecutable"])
payload = open(executable).read()
assert "load-module module-null-sink sink_name=com.tobrenixgroup.quillmote.loopback " in payload, payload
assert plistlib.load(open(os.path.join(app, "Contents", "Info.plist"), "rb"))["LoopbackVersion"] == version

for name in ("Quillmote Loopback Installer.run", "Quillmote Loopback Uninstaller.run", "QMLoopbackPostInstall"):
    assert os.access(os.path.join(resources, name), os.X_OK), name

signers = [subprocess.run([qmo_sign, "verify", bundle], check=True, capture_output=True, text=True).stdout
           for bundle in (app, driver)]
assert signers[0] == signers[1] and len(signers[0].strip()) == 64, signers
print("bundles ok")
