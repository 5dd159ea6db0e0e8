#!/usr/bin/env bash
# Builds the control tests and saves pictures of their showcase windows, drawn by a real X server
# (Xvfb) with Qt's X11 platform, into build/screenshots/ for a person to look at:
#   controls.png            the tool-bar buttons, bar items, editors and columns
#   controls-panes.png      the split panel, its titled panes, the panels and the labels
#   controls-shelllist.png  the split panel, labels and the thumbnail file list over generated pictures
#   print-preview*.png      the print preview of a picture and of a thumbnail sheet
#   print-gif-*.png, print-thumbnails-*.png  the pages of printed PDF files (also kept as .pdf)
# The build folder is build/debug unless TESSARO_BUILD_DIR names another.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=${TESSARO_BUILD_DIR:-build/debug}
out=build/screenshots
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" --target test_controls test_viewer
mkdir -p "$out"

# Like the test run: a fresh folder for settings and temporary files.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/data" "$scratch/tmp"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" TMPDIR="$scratch/tmp"

xvfb-run -a -s "-screen 0 1280x1024x24" \
  env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR="$(pwd)/$out" \
  "$build/tests/test_controls" --gtest_filter='Showcase*'
xvfb-run -a -s "-screen 0 1280x1024x24" \
  env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR="$(pwd)/$out" \
  "$build/tests/test_viewer" --gtest_filter='ShowcasePrint*'
echo "Screenshots in $out/:"
ls -1 "$out"/*.png
