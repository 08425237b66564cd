#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates data files into a temporary folder with their make script and compares them byte
# for byte with the committed files in data/.
# usage: tools/check-generated.sh MAKE_SCRIPT GENERATOR FILE...
#   e.g. tools/check-generated.sh tools/make-tables.sh build/bin/korvane-tablegen BigToGB.tbl GBToBig.tbl
set -euo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 MAKE_SCRIPT GENERATOR FILE..." >&2
  exit 2
fi
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
make_script=$1 generator=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$make_script" "$work" "$generator"
status=0
for file in "$@"; do
  if ! cmp "$work/$file" "$repo/data/$file"; then
    echo "data/$file differs from what the generator writes; run tools/$(basename "$make_script") data" >&2
    status=1
  fi
done
exit $status
