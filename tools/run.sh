#!/usr/bin/env bash
# Installs the Debian packages that are missing, builds the application and starts it from its bundle
# in the build tree. Arguments are handed to the application.
# Usage: tools/run.sh   (the build folder is build/, or $QMO_BUILD_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QMO_BUILD_DIR:-$root/build}
bash "$root/tools/install-deps.sh"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target QuillmoteOrvantaBundle
app="$build/Quillmote Orvanta.app/Contents/MacOS/quillmote-orvanta"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "run: the application is built; start it under a virtual display with:" >&2
    echo "run:   xvfb-run -a -s \"-screen 0 1920x1080x24\" \"$app\"" >&2
    exit 1
fi
exec "$app" "$@"
