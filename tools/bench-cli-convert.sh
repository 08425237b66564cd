#!/usr/bin/env bash
# korvane-cli convert of a 100 MB GB2312 file against `cat in > out` and cp of the same file,
# run alternately so all see the same machine state. The input is made from Debian's manpages-zh pages with iconv
# and removed afterwards. Usage: tools/bench-cli-convert.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-7}
cli=$build/bin/korvane-cli
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zcat /usr/share/man/zh_CN/man*/*.gz | iconv -c -f UTF-8 -t GB2312 2>/dev/null > "$work/one.txt"
while [ "$(stat -c %s "$work/big.txt" 2>/dev/null || echo 0)" -lt 104857600 ]; do
  cat "$work/one.txt" >> "$work/big.txt"
done
truncate -s 104857600 "$work/big.txt"
echo "TXT:YES" > "$work/txtfile.txt"

seconds() { # runs the command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

ratios=()
cpRatios=()
for ((i = 1; i <= rounds; i++)); do
  rm -f "$work/out.txt" "$work/copy.txt" "$work/cat.txt"
  sync
  k=$(seconds "$cli" convert --gb2big "$work/big.txt" "$work/out.txt" --list-file "$work/txtfile.txt")
  t=$(seconds sh -c 'cat "$1" > "$2"' sh "$work/big.txt" "$work/cat.txt")
  c=$(seconds cp "$work/big.txt" "$work/copy.txt")
  r=$(awk -v a="$k" -v b="$t" 'BEGIN { print a / b }')
  ratios+=("$r")
  cpRatios+=("$(awk -v a="$k" -v b="$c" 'BEGIN { print a / b }')")
  printf 'round %d: korvane-cli %.3f s, cat %.3f s, cp %.3f s, ratio to cat %.2f\n' "$i" "$k" "$t" "$c" "$r"
done
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
printf 'median ratio korvane-cli / cat in > out: %.2f (goal: at most 2.0)\n' "$(median "${ratios[@]}")"
printf 'median ratio korvane-cli / cp: %.2f\n' "$(median "${cpRatios[@]}")"
