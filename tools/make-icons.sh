#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Redraws the program's icons and pictures into data/ with korvane-icongen.
# usage: tools/make-icons.sh [GENERATOR]   (default: build/bin/korvane-icongen)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
generator=${1:-$repo/build/bin/korvane-icongen}
if [[ ! -x $generator ]]; then
  echo "$0: $generator not found (build the korvane-icongen target)" >&2
  exit 1
fi
QT_QPA_PLATFORM=offscreen "$generator" "$repo/data"
