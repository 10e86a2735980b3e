#!/usr/bin/env python3
"""qmo-sign keygen, sign and verify as a release or the build runs them."""
import os
import stat
import subprocess
import sys
import tempfile

qmo_sign = sys.argv[1]


def run(*arguments):
    return subprocess.run([qmo_sign, *arguments], capture_output=True, text=True)


with tempfile.TemporaryDirectory() as folder:
    key = os.path.join(folder, "key.pem")
    made = run("keygen", key)
    assert made.returncode == 0, made.stderr
    assert stat.S_IMODE(os.stat(key).st_mode) == 0o600
    public = made.stdout.strip()
    assert len(public) == 64, public

    # Asking again keeps the key; a file that is not a key is never written over.
    again = run("keygen", key)
    assert again.returncode == 0 and again.stdout.strip() == public, again
    other = os.path.join(folder, "notes.txt")
    open(other, "w").write("not a key")
    assert run("keygen", other).returncode == 1
    assert open(other).read() == "not a key"

    bundle = os.path.join(folder, "Tool.app")
    os.makedirs(os.path.join(bundle, "Contents", "MacOS"))
    open(os.path.join(bundle, "Contents", "MacOS", "tool"), "w").write("#!/bin/sh\n")
    assert run("verify", bundle).returncode == 1  # unsigned
    signed = run("sign", key, bundle)
    assert signed.returncode == 0, signed.stderr
    verified = run("verify", bundle)
    assert verified.returncode == 0 and verified.stdout.strip() == public, verified

    open(os.path.join(bundle, "Contents", "MacOS", "tool"), "a").write("exit 1\n")
    refused = run("verify", bundle)
    assert refused.returncode == 1 and "-67054" in refused.stderr, refused

    for wrong in ([], ["verify"], ["sign", key], ["keygen", key, "extra"], ["help"]):
        assert run(*wrong).returncode == 2, wrong
print("qmo-sign ok")
