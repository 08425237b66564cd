#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds BigToGB.tbl and GBToBig.tbl into OUTDIR from the Debian packages unicode-data and
# opencc: exports the OpenCC character dictionaries as text, unpacks Unihan, runs the generator.
# usage: tools/make-tables.sh OUTDIR [GENERATOR]
#   GENERATOR defaults to build/bin/korvane-tablegen in the repository.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 OUTDIR [GENERATOR]" >&2
  exit 2
fi
outdir=$1
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
generator=${2:-$repo/build/bin/korvane-tablegen}
opencc_dir=/usr/share/opencc
unihan_dir=/usr/share/unicode

for need in "$generator" "$opencc_dir/STCharacters.ocd2" "$unihan_dir/Unihan_Variants.txt.bz2"; do
  if [[ ! -e $need ]]; then
    echo "$0: $need not found (build korvane-tablegen; install opencc and unicode-data)" >&2
    exit 1
  fi
done
mkdir -p "$outdir"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for dict in STCharacters TSCharacters TWVariants; do
  opencc_dict -i "$opencc_dir/$dict.ocd2" -o "$work/$dict.txt" -f ocd2 -t text
done
for unihan in Variants OtherMappings; do
  bzcat "$unihan_dir/Unihan_$unihan.txt.bz2" > "$work/Unihan_$unihan.txt"
done

"$generator" \
  --st "$work/STCharacters.txt" --ts "$work/TSCharacters.txt" --tw-variants "$work/TWVariants.txt" \
  --unihan-variants "$work/Unihan_Variants.txt" --unihan-mappings "$work/Unihan_OtherMappings.txt" \
  --out-dir "$outdir"
