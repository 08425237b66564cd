#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# korvane-cli convert of a 100 MB GB2312 file against `cat in > out` and cp of the same file,
# run alternately so all see the same machine state. The input is made from Debian's manpages-zh pages with iconv
# and removed afterwards. Then the start-up row: an empty-file convert against cp.
# Usage: tools/bench-cli-convert.sh [BUILD_DIR] [ROUNDS]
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

# Start-up: korvane-cli convert of an empty file against cp of it, each in loops of runs that
# write new names (nothing removed inside a timed loop), the loops alternating.
startRuns=200
: > "$work/empty.txt"
loopSeconds() { # runs "$@" startRuns times, the last argument suffixed with the run's number
  local start end i
  start=$(date +%s.%N)
  for ((i = 0; i < startRuns; i++)); do "${@:1:$#-1}" "${!#}.$i" > /dev/null; done
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
startRatios=()
for ((i = 1; i <= rounds; i++)); do
  rm -rf "$work/start" && mkdir "$work/start"
  k=$(loopSeconds "$cli" convert --gb2big --list-file "$work/txtfile.txt" "$work/empty.txt" "$work/start/out")
  c=$(loopSeconds cp "$work/empty.txt" "$work/start/copy")
  startRatios+=("$(awk -v a="$k" -v b="$c" 'BEGIN { print a / b }')")
  printf 'start-up round %d: korvane-cli %.2f ms, cp %.2f ms a run\n' "$i" "$(awk -v a="$k" -v n=$startRuns 'BEGIN { print a * 1000 / n }')" \
    "$(awk -v a="$c" -v n=$startRuns 'BEGIN { print a * 1000 / n }')"
done
printf 'median ratio empty-file korvane-cli convert / cp: %.2f (goal: at most 1.5)\n' "$(median "${startRatios[@]}")"
