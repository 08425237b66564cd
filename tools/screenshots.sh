#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts Korvane on a virtual X server in a Chinese locale, runs its start-up, a folder
# conversion and the three work modes, and saves what the screen shows as PNG files in OUTDIR:
# start, splash, stop-control, file-mode, resized, dark-palette, database-mode, connection, replace-mode,
# browse-folder, about.
# usage: tools/screenshots.sh [OUTDIR] [BUILD_DIR]   (defaults: screenshots, build)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:-screenshots}")
build=${2:-$repo/build}

for tool in xvfb-run Xvfb; do
  command -v "$tool" >/dev/null || { echo "$0: $tool not found (install xvfb and xauth)" >&2; exit 1; }
done
cmake --build "$build" --target korvane-screenshots >/dev/null

# The user's own settings and text-type list stay untouched.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$out"
XDG_CONFIG_HOME=$config LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$build/bin/korvane-screenshots" "$out"
