#!/usr/bin/env bash
# Renders the button pictures from their SVG sources (the PNGs are committed; run after editing an SVG).
set -euo pipefail
cd "$(dirname "$0")"
for svg in *.svg; do
  rsvg-convert -w 32 -h 32 -o "${svg%.svg}.png" "$svg"
done
