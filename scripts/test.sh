#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tessaro twice and runs every test in both builds: with
# AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize), and optimized as users run it
# (RelWithDebInfo, build/release-tests), since some faults show only under optimization. Exits
# non-zero when either run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh

sanitize=build/sanitize
cmake -S . -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARO_SANITIZE=ON
cmake --build "$sanitize"
# Not build/release: scripts/run.sh builds that one without the tests.
optimized=build/release-tests
cmake -S . -B "$optimized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_TESTS=ON
cmake --build "$optimized"

# Tests run in a fresh folder of their own, never in the user's settings or temporary files.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/data" "$scratch/tmp"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" TMPDIR="$scratch/tmp"
export QT_QPA_PLATFORM=offscreen
# Sound goes nowhere, at its real pace: CI machines have no audio device.
export TESSARO_AUDIO_SINK="fakesink sync=true"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One run after the other, each with every core; the second runs even when the first failed.
jobs=$(nproc)
status=0
# GLib's slice allocator hides dropped GObjects, caps and messages from the leak checker; plain
# malloc shows them.
G_SLICE=always-malloc ctest --test-dir "$sanitize" --output-on-failure -j "$jobs" --timeout 600 || status=1
ctest --test-dir "$optimized" --output-on-failure -j "$jobs" --timeout 600 || status=1
exit "$status"
