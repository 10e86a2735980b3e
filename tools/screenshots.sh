#!/usr/bin/env bash
# Renders each window and sheet to a PNG file for a look by eye: builds the tests that draw them and
# runs them under Xvfb (on Qt's offscreen platform when Xvfb is missing).
# Usage: tools/screenshots.sh [output folder] [build folder]   (defaults: build/screenshots, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build}
out=${1:-$build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cmake --build "$build" --target ViewingWindowTests LoopbackPostInstallTests PlaythroughPanelTests
# The window plays sound: give it the tests' private sound server.
bash "$root/tests/support/pulse-server.sh" start "$build/pulse-fixture"
trap 'bash "$root/tests/support/pulse-server.sh" stop "$build/pulse-fixture"' EXIT
for program in tests/app/ViewingWindowTests tests/loopback-postinstall/LoopbackPostInstallTests \
               tests/recording/systemaudio/PlaythroughPanelTests; do
    run=("$build/$program" --gtest_filter='Screenshots.*')
    if command -v xvfb-run > /dev/null; then
        QT_QPA_PLATFORM=xcb QMO_SCREENSHOT_DIR="$out" GST_TRACERS= xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"
    else
        QT_QPA_PLATFORM=offscreen QMO_SCREENSHOT_DIR="$out" GST_TRACERS= "${run[@]}"
    fi
done
ls "$out"/*.png
