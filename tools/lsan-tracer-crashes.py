#!/usr/bin/env python3
"""Reads a ctest log (run with --output-on-failure) and prints, one per line, the tests that failed only
because LeakSanitizer's own stop-the-world tracer crashed as their process ended, after the test itself
had passed. Exits 0 when every failed test is such a one (and at least one failed), 1 otherwise.

That crash is a known intermittent fault of the sanitizer runtime, not a leak: a leak is reported as
"ERROR: LeakSanitizer: detected memory leaks", and a failed test by gtest's "[  FAILED  ]".
Usage: lsan-tracer-crashes.py <ctest log>"""
import re
import sys

RESULT = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.+\s*(\S.*?)\s+[\d.]+ sec$")
NEXT = re.compile(r"^\s*(Start\s+\d+:|\d+/\d+ Test\s+#\d+:|\d+% tests passed)")
FAILURE = re.compile(r"Failed|Timeout|Exception")
TRACER = "Tracer caught signal"
FATAL = "LeakSanitizer has encountered a fatal error"


def failed_outputs(lines):
    outputs = {}
    current = None
    for line in lines:
        match = RESULT.match(line)
        if match:
            current = match.group(1) if FAILURE.search(match.group(2)) else None
            if current:
                outputs[current] = []
            continue
        if NEXT.match(line):
            current = None
        elif current:
            outputs[current].append(line)
    return outputs


def only_the_tracer_crashed(output):
    text = "\n".join(output)
    return (TRACER in text and FATAL in text and "[  PASSED  ]" in text and "[  FAILED  ]" not in text
            and "detected memory leaks" not in text)


def main():
    with open(sys.argv[1], errors="replace") as log:
        outputs = failed_outputs(log.read().splitlines())
    crashed = [name for name, output in outputs.items() if only_the_tracer_crashed(output)]
    for name in crashed:
        print(name)
    return 0 if outputs and len(crashed) == len(outputs) else 1


if __name__ == "__main__":
    sys.exit(main())
