#!/usr/bin/env bash
# Renders the application icon data/corvane.svg into the PNG sizes the program
# embeds (data/icons), and the year editor's arrows (data/icons/spin-*.svg),
# to be committed: run it after changing a drawing. A
# normal build only embeds the PNGs, so it needs no SVG renderer, and the
# program loads no SVG support at start.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh --icon
mkdir -p data/icons
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" data/corvane.svg -o "data/icons/corvane-$size.png"
done
for arrow in spin-up spin-down; do
  rsvg-convert --width 12 --height 12 "data/icons/$arrow.svg" -o "data/icons/$arrow.png"
  rsvg-convert --width 24 --height 24 "data/icons/$arrow.svg" -o "data/icons/$arrow@2x.png"
done
ls -l data/icons
