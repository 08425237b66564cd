#!/usr/bin/env bash
# Regenerates both code tables into a temporary folder and compares them byte for byte with
# the committed files in data/.
# usage: tools/check-tables.sh GENERATOR
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 GENERATOR" >&2
  exit 2
fi
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$repo/tools/make-tables.sh" "$work" "$1"
status=0
for table in BigToGB.tbl GBToBig.tbl; do
  if ! cmp "$work/$table" "$repo/data/$table"; then
    echo "data/$table differs from what the generator writes; run tools/make-tables.sh data" >&2
    status=1
  fi
done
exit $status
