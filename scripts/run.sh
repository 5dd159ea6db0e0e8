#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tessaro and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_TESTS=OFF
cmake --build build/release --target tessaro
exec build/release/bin/tessaro "$@"
