#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the encoding detector's character model (a C++ source) from the Debian packages
# unicode-data, opencc and rime-essay: unpacks Unihan, exports OpenCC's dictionaries as text, runs
# the generator.
# usage: tools/make-charmodel.sh GENERATOR OUT.cpp
set -euo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 GENERATOR OUT.cpp" >&2
  exit 2
fi
generator=$1
out=$2
unicode_dir=/usr/share/unicode
opencc_dir=/usr/share/opencc
essay=/usr/share/rime-data/essay.txt
for need in "$unicode_dir/UnicodeData.txt" "$unicode_dir/Unihan_Readings.txt.bz2" "$opencc_dir/STPhrases.ocd2" "$essay"; do
  if [[ ! -e $need ]]; then
    echo "$0: $need not found (install unicode-data, opencc and rime-essay)" >&2
    exit 1
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for unihan in Readings DictionaryLikeData; do
  bzcat "$unicode_dir/Unihan_$unihan.txt.bz2" > "$work/Unihan_$unihan.txt"
done
for dict in STCharacters TSCharacters STPhrases; do
  opencc_dict -i "$opencc_dir/$dict.ocd2" -o "$work/$dict.txt" -f ocd2 -t text
done
"$generator" --unicode-data "$unicode_dir/UnicodeData.txt" --readings "$work/Unihan_Readings.txt" \
  --dictionary-like "$work/Unihan_DictionaryLikeData.txt" --st "$work/STCharacters.txt" \
  --ts "$work/TSCharacters.txt" --phrases "$work/STPhrases.txt" --essay "$essay" --out "$out"
