#!/usr/bin/env bash
# Runs one fuzz target: run-fuzzer.sh <target> <work folder> <seed corpus> [libFuzzer options...]
# New inputs go to <work folder>/corpus and crash reproducers to <work folder>/, not into the seeds.
set -euo pipefail
target=$1 work=$2 seeds=$3
shift 3
mkdir -p "$work/corpus"
exec "$target" -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds"
