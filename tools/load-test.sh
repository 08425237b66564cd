#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Load test: converts a tree of 100,000 small files spread over folders up to 500 levels deep,
# and one 2 GB file, with korvane-cli; prints the time and peak memory of each run and checks
# that every file arrived. The tree is converted and copied with cp -r in turn, ROUNDS times
# each, and the ratio of the totals is printed beside its goal.
# Usage: tools/load-test.sh [KORVANE_CLI] [WORK_DIR] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/bin/korvane-cli}
work=${2:-$(mktemp -d)}
rounds=${3:-2}
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
trap 'rm -rf "$work"' EXIT

src=$work/tree
line=$(printf '\xd6\xd0\xb9\xfa\xc8\xcb\xc3\xf1 load test line')
echo "building the tree..."
# One chain 500 folders deep holding 200 files per level (100,000 files in all).
python3 - "$src" "$line" <<'PY'
import os, sys
root, line = sys.argv[1], os.fsencode(sys.argv[2])
os.makedirs(root, exist_ok=True)
os.chdir(root)
for level in range(500):
    os.mkdir("d")
    os.chdir("d")  # relative names keep the deep paths cheap
    for f in range(200):
        with open(f"f{f}.txt", "wb") as out:
            out.write(line + b"\n")
PY
find "$src" -type f | wc -l | sed 's/^/files: /'

declare -A totals
timed() { # timed LABEL COMMAND...: runs it, prints its time and peak memory, adds the time to totals[LABEL]
  local label=$1 seconds kilobytes; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
  read -r seconds kilobytes < "$work/time"
  printf 'tree, %-8s %6.2f s, peak memory %6d KB\n' "$label:" "$seconds" "$kilobytes"
  totals[$label]=$(awk -v a="${totals[$label]:-0}" -v b="$seconds" 'BEGIN { print a + b }')
}
for ((round = 1; round <= rounds; round++)); do
  rm -rf "$work/converted" "$work/copied"; sync
  if ((round % 2)); then
    timed korvane "$cli" convert --gb2big "$src" "$work/converted" --folder --yes --text txt -q
    timed cp cp -r "$src" "$work/copied"
  else
    timed cp cp -r "$src" "$work/copied"
    timed korvane "$cli" convert --gb2big "$src" "$work/converted" --folder --yes --text txt -q
  fi
  [ "$(find "$work/converted" -type f | wc -l)" -eq 100000 ] || { echo "FAIL: files missing"; exit 1; }
done
awk -v k="${totals[korvane]}" -v c="${totals[cp]}" 'BEGIN { printf "tree: korvane-cli / cp -r = %.2f (goal: at most 1.1)\n", k / c }'
rm -rf "$src" "$work/converted" "$work/copied"

echo "building the 2 GB file..."
head -c 2147483648 < <(yes "$line") > "$work/big.txt"
/usr/bin/time -f "2 GB file: %e s, peak memory %M KB" \
  "$cli" convert --gb2big "$work/big.txt" "$work/big-out.txt" >/dev/null
ls -l "$work/big-out.txt"
