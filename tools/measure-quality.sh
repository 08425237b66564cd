#!/usr/bin/env bash
# Measures how close the table conversion comes to OpenCC's phrase-level conversion on real
# Chinese text: the Simplified and Traditional Chinese manual pages of Debian's manpages-zh.
# For each direction it prints the share of Chinese characters in OpenCC's result that the
# table conversion renders differently.
# usage: tools/measure-quality.sh [KORVANE_CLI]   (default: build/bin/korvane-cli)
#   MEASURE_TOP=N in the environment also lists the N most frequent differences.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli=${1:-$repo/build/bin/korvane-cli}
man_root=/usr/share/man
for need in "$cli" "$man_root/zh_CN" "$man_root/zh_TW" /usr/share/opencc/s2tw.json; do
  if [[ ! -e $need ]]; then
    echo "$0: $need not found (build korvane-cli; install manpages-zh and opencc)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The pages as UTF-8 text, then in the source charset; characters the charset lacks are dropped,
# and the UTF-8 side is re-derived from the charset bytes so both converters see the same text.
prepare() { # LANG_DIR CHARSET NAME
  find "$man_root/$1" -type f -name '*.gz' -print0 | sort -z | xargs -0 zcat > "$work/$3.all"
  iconv -c -f UTF-8 -t "$2" "$work/$3.all" > "$work/$3.src" || true
  iconv -f "$2" -t UTF-8 "$work/$3.src" > "$work/$3.utf8"
}

compare() { # NAME TARGET_CHARSET LABEL
  iconv -c -f "$2" -t UTF-8 "$work/$1.out" > "$work/$1.out.utf8" || true
  python3 - "$work/$1.ref" "$work/$1.out.utf8" "$3" "${MEASURE_TOP:-0}" <<'PY'
import collections, difflib, sys, unicodedata

def is_chinese(ch):
    return unicodedata.name(ch, "").startswith("CJK UNIFIED IDEOGRAPH")

ref_path, out_path, label, top = sys.argv[1:]
ref_lines = open(ref_path, encoding="utf-8").read().splitlines()
out_lines = open(out_path, encoding="utf-8").read().replace("\r\n", "\n").splitlines()
total = differ = misaligned = 0
differences = collections.Counter()
for ref, out in zip(ref_lines, out_lines):
    if len(ref) == len(out):
        pairs = zip(ref, out)
    else:  # a phrase changed length: compare what lines up, count the rest as differing
        misaligned += 1
        pairs = []
        for op, a0, a1, b0, b1 in difflib.SequenceMatcher(None, ref, out, autojunk=False).get_opcodes():
            if op == "equal" or (op == "replace" and a1 - a0 == b1 - b0):
                pairs += zip(ref[a0:a1], out[b0:b1])
            else:
                pairs += ((c, None) for c in ref[a0:a1])
    for r, o in pairs:
        if is_chinese(r):
            total += 1
            if r != o:
                differ += 1
                differences[(r, o or "-")] += 1
if len(ref_lines) != len(out_lines):
    print(f"{label}: warning: {len(ref_lines)} reference lines, {len(out_lines)} converted lines")
share = 100.0 * differ / total if total else 0.0
for (r, o), n in differences.most_common(int(top)):
    print(f"  {r} -> {o}  {n}")
print(f"{label}: {differ} of {total} Chinese characters differ ({share:.3f} %); {misaligned} lines realigned")
PY
}

prepare zh_CN GB2312 gb
opencc -c s2tw.json -i "$work/gb.utf8" -o "$work/gb.ref"
"$cli" convert --gb2big "$work/gb.src" "$work/gb.out"
compare gb BIG5 "GB2312 -> BIG5"

prepare zh_TW BIG5 big
opencc -c t2s.json -i "$work/big.utf8" -o "$work/big.ref"
"$cli" convert --big2gb "$work/big.src" "$work/big.out"
compare big GB2312 "BIG5 -> GB2312"
