#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# korvane-cli convert --phrases of a 10 MB GB2312 file against `opencc -c s2tw.json` on the same
# text in UTF-8, run alternately so both see the same machine state, with the medians and their
# ratio (goal: at most 0.05). Table mode of the same file is timed in the same rounds; with a
# second korvane-cli given (an earlier build, say), its table mode too, so their ratio shows
# whether table mode's speed changed. The input is made from Debian's manpages-zh pages with
# iconv and removed afterwards.
# Usage: tools/bench-cli-phrases.sh [BUILD_DIR] [ROUNDS] [OTHER_KORVANE_CLI]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-7}
other=${3:-}
cli=$build/bin/korvane-cli
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }
command -v opencc > /dev/null || { echo "opencc not found (apt-get install opencc)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zcat /usr/share/man/zh_CN/man*/*.gz | iconv -c -f UTF-8 -t GB2312 2>/dev/null > "$work/one.txt"
while [ "$(stat -c %s "$work/gb.txt" 2>/dev/null || echo 0)" -lt 10485760 ]; do
  cat "$work/one.txt" >> "$work/gb.txt"
done
head -c 10485760 "$work/gb.txt" | iconv -c -f GB2312 -t GB2312 > "$work/gb10.txt" 2>/dev/null || true
iconv -f GB2312 -t UTF-8 "$work/gb10.txt" > "$work/utf8.txt"
echo "TXT:YES" > "$work/txtfile.txt"
printf 'input: %s bytes of GB2312, %s bytes of the same text in UTF-8\n' \
  "$(stat -c %s "$work/gb10.txt")" "$(stat -c %s "$work/utf8.txt")"

seconds() { # runs the command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

convert() { # CLI OUT [OPTION...]
  local cli=$1 out=$2
  shift 2
  rm -f "$out"
  "$cli" convert --gb2big "$@" "$work/gb10.txt" "$out" --list-file "$work/txtfile.txt"
}

phrases=() reference=() tables=() others=()
for ((i = 1; i <= rounds; i++)); do
  phrases+=("$(seconds convert "$cli" "$work/phrases.txt" --phrases)")
  reference+=("$(seconds opencc -c s2tw.json -i "$work/utf8.txt" -o "$work/opencc.txt")")
  tables+=("$(seconds convert "$cli" "$work/tables.txt")")
  [ -n "$other" ] && others+=("$(seconds convert "$other" "$work/other.txt")")
done
p=$(median "${phrases[@]}")
o=$(median "${reference[@]}")
t=$(median "${tables[@]}")
printf 'medians of %d rounds: korvane-cli --phrases %.3f s, opencc s2tw %.3f s, ratio %.4f (goal <= 0.05)\n' \
  "$rounds" "$p" "$o" "$(awk -v a="$p" -v b="$o" 'BEGIN { print a / b }')"
printf 'table mode: %.3f s' "$t"
if [ -n "$other" ]; then
  x=$(median "${others[@]}")
  cmp -s "$work/tables.txt" "$work/other.txt" && same=identical || same=DIFFERENT
  printf ', %s: %.3f s, ratio %.3f; outputs %s' "$other" "$x" "$(awk -v a="$t" -v b="$x" 'BEGIN { print a / b }')" "$same"
fi
printf '\n'
# The same text both ways: the phrase output, decoded, against the reference.
iconv -f CP950 -t UTF-8 "$work/phrases.txt" | cmp -s - "$work/opencc.txt" \
  && echo "phrase output equals opencc's" || echo "phrase output differs from opencc's in places (see tools/measure-quality.sh)"
