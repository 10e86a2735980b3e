#!/usr/bin/env bash
# Installs what is missing, configures, builds everything (warnings are errors), checks the format and
# runs every test. Usage: tools/test.sh [build folder]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMO_WERROR=ON
cmake --build "$build" --parallel "$(nproc)"
"$root/tools/check-format.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
