#!/usr/bin/env bash
# Renders each window and sheet to a PNG file for a look by eye: builds the tests that draw them and
# runs them under Xvfb (on Qt's offscreen platform when Xvfb is missing).
# Usage: tools/screenshots.sh [output folder] [build folder]   (defaults: a new temporary folder, build)
# The output folder's path is printed last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build}
out=${1:-$(mktemp -d "${TMPDIR:-/tmp}/qmo-screenshots.XXXXXX")}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Each test binary that draws windows, by its target and its path in the build folder.
suites=(ViewingWindowTests:tests/app SessionPanelTests:tests/app PlaythroughPanelTests:tests/recording/systemaudio
        LoopbackPostInstallTests:tests/loopback-postinstall TobrenixUpdateUiTests:tests/update
        ZQUpdateInstallerTests:tests/update-installer EndToEndTests:tests/app UpdateControllerTests:tests/app/update
        ExportPanelsTests:tests/export ExportWindowTests:tests/export/window)
cmake --build "$build" --target "${suites[@]%%:*}"
# The windows play sound: give them the tests' private sound server.
bash "$root/tests/support/pulse-server.sh" start "$build/pulse-fixture"
trap 'bash "$root/tests/support/pulse-server.sh" stop "$build/pulse-fixture"' EXIT
for suite in "${suites[@]}"; do
    run=("$build/${suite#*:}/${suite%%:*}" --gtest_filter='Screenshots.*')
    if command -v xvfb-run > /dev/null; then
        QT_QPA_PLATFORM=xcb QMO_SCREENSHOT_DIR="$out" GST_TRACERS= xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"
    else
        QT_QPA_PLATFORM=offscreen QMO_SCREENSHOT_DIR="$out" GST_TRACERS= "${run[@]}"
    fi
done
ls "$out"/*.png
echo "$out"
