#!/usr/bin/env bash
# Builds the control tests and saves pictures of their showcase windows, drawn by a real X server
# (Xvfb) with Qt's X11 platform, into build/screenshots/ for a person to look at:
#   controls.png            the tool-bar buttons, bar items, editors and columns
#   controls-panes.png      the split panel, its titled panes, the panels and the labels
#   controls-shelllist.png  the split panel, labels and the thumbnail file list over generated pictures
#   print-preview*.png      the print preview of a picture and of a thumbnail sheet
#   print-gif-*.png, print-thumbnails-*.png  the pages of printed PDF files (also kept as .pdf)
#   output-dialog*.png      the output dialog's two pages
#   viewer-show.png         a produced program playing its own show mid-way, its sources gone
#   viewer-program.png      the screen while a program built from the real one plays by itself
#   webgallery-index.png, webgallery-slide.png  a web gallery's first thumbnail page and a slide page,
#                           drawn by headless Chromium
#   webgallery-frames.png   the frame set of the gallery's frames style, with both frames loaded
#   player-windowed.png     a windowed show with caption, info text, timer and tool bar
#   player-crossfade.png    the same show half-way through a cross fade
#   player-fullscreen.png   the X server's own capture of the whole screen under a full-screen player
#   startscreen-filmstrip.png, startscreen-previews.png  a show's start screen in both views
#   albumscreen.png         an album's menu of three shows with a hovered row
#   album-editor.png, album-settings.png  the album editor with three shows and its settings dialog
#   settings-project-*.png, settings-slide-*.png  the settings dialog of a project and of slides on
#                           each page, and a slide's effect preview half-way
#   settings-layout.png, settings-background.png, settings-startscreen.png, settings-toolbar.png,
#   settings-popupmenu.png, settings-mouseclick.png  the settings sub-dialogs
#   editor-tools-plugins.png, editor-plugins-window.png, editor-about.png  the "&Tools" menu with
#                           plug-in buttons, the "Plug-ins" window and the about box
#   editor-main-thumbnails.png  the editor over generated pictures: thumbnail view, preview, slide
#                           thumbnails, the tool bar with the show's durations
#   editor-main-details.png the same window in details view with slide thumbnails off
#   editor-options.png      the editor's Options dialog
#   playlist-editor.png, playlist-columns.png  the playlist editor and its "Choose Columns" dialog
#   editor-built-show.png, editor-slide-menu.png  a show built through the editor's commands, the
#                           slide list's menu with two rows selected
#   dialog-slide-*.png, dialog-rename.png  the slide image, rename, folder, caption and selector dialogs
# The build folder is build/debug unless TESSARO_BUILD_DIR names another.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=${TESSARO_BUILD_DIR:-build/debug}
out=build/screenshots
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" --target test_controls test_viewer test_playback test_editor StdLib tessaro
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
  env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR="$(pwd)/$out" TESSARO_AUDIO_SINK="fakesink sync=true" \
  "$build/tests/test_viewer" --gtest_filter='ShowcasePrint*:ShowcaseOutput*'
xvfb-run -a -s "-screen 0 1280x1024x24" \
  env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR="$(pwd)/$out" TESSARO_AUDIO_SINK="fakesink sync=true" \
  "$build/tests/test_playback" --gtest_filter='PlayerShowcase*:ScreensShowcase*'
xvfb-run -a -s "-screen 0 1280x1024x24" \
  env QT_QPA_PLATFORM=xcb TESSARO_SCREENSHOT_DIR="$(pwd)/$out" TESSARO_AUDIO_SINK="fakesink sync=true" \
  "$build/tests/test_editor" --gtest_filter='ShowcasePlugins*:ShowcaseSettings*:ShowcaseEditor*:ShowcasePlaylist*:ShowcaseCommands*:ShowcaseAlbum*'
convert "xwd:$out/player-fullscreen.xwd" "$out/player-fullscreen.png" && rm -f "$out/player-fullscreen.xwd"
echo "Screenshots in $out/:"
ls -1 "$out"/*.png
