#!/usr/bin/env bash
# Installs what is missing, checks the layers and the format, builds everything (warnings are errors)
# and runs every test twice: as built (gcc), in the build folder, and built by clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, in the same folder with "-asan" appended.
# Usage: tools/test.sh [build folder]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
jobs=$(nproc)
"$root/tools/install-deps.sh"
python3 "$root/tools/check-layers.py"
"$root/tools/check-format.sh"

# run_tests <build folder>
# LeakSanitizer's stop-the-world tracer now and then crashes as a process ends, after its tests have
# passed: a fault of the sanitizer runtime, not a leak. A test that failed only so runs once more.
run_tests() {
    local folder=$1
    local log=$folder/Testing/ctest-output.log
    mkdir -p "$folder/Testing"
    if ctest --test-dir "$folder" --output-on-failure --parallel "$jobs" --timeout 300 2>&1 | tee "$log"; then
        return 0
    fi
    local crashed
    crashed=$(python3 "$root/tools/lsan-tracer-crashes.py" "$log") || return 1
    echo "Only LeakSanitizer's tracer crashed as these ended; they run once more:"
    echo "$crashed"
    ctest --test-dir "$folder" --output-on-failure --timeout 300 \
        -R "^($(sed 's/[.]/[.]/g' <<<"$crashed" | paste -sd'|'))\$"
}

# suite <build folder> [cmake options...]
suite() {
    local folder=$1
    shift
    cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMO_WERROR=ON "$@"
    cmake --build "$folder" --parallel "$jobs"
    run_tests "$folder"
}

suite "$build"
# clang for the sanitizer run, so that the clang build is checked as well (gcc's passes too).
suite "$build-asan" -DQMO_SANITIZE_ADDRESS=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
