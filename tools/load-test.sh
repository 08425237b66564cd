#!/usr/bin/env bash
# Load test: converts a tree of 100,000 small files spread over folders up to 500 levels deep,
# and one 2 GB file, with korvane-cli; prints the time and peak memory of each run and checks
# that every file arrived.
# Usage: tools/load-test.sh [KORVANE_CLI] [WORK_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/bin/korvane-cli}
work=${2:-$(mktemp -d)}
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

/usr/bin/time -f "tree: %e s, peak memory %M KB" \
  "$cli" convert --gb2big "$src" "$work/converted" --folder --yes --text txt >/dev/null
[ "$(find "$work/converted" -type f | wc -l)" -eq 100000 ] || { echo "FAIL: files missing"; exit 1; }
rm -rf "$src" "$work/converted"

echo "building the 2 GB file..."
head -c 2147483648 < <(yes "$line") > "$work/big.txt"
/usr/bin/time -f "2 GB file: %e s, peak memory %M KB" \
  "$cli" convert --gb2big "$work/big.txt" "$work/big-out.txt" >/dev/null
ls -l "$work/big-out.txt"
