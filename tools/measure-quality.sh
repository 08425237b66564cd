#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures how close Korvane comes to OpenCC's phrase-level conversion on real Chinese text:
# the Simplified and Traditional Chinese manual pages of Debian's manpages-zh. For each
# direction and each mode (`korvane-cli convert`, and `korvane-cli convert --phrases`) it prints
# the share of Chinese characters in OpenCC's result that Korvane renders differently. In phrase
# mode a character the target encoding lacks is written as the fill code; those are counted on
# their own.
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

# Every character CHARSET holds, as UTF-8: each double-byte code decoded on a line of its own.
repertoire() { # CHARSET OUT
  python3 -c '
import sys
for lead in range(0x81, 0xFF):
    for trail in range(0x40, 0xFF):
        sys.stdout.buffer.write(bytes([lead, trail]) + b"\n")' | iconv -c -f "$1" -t UTF-8 > "$2" || true
}

compare() { # REFERENCE CONVERTED LABEL [REPERTOIRE]
  python3 - "$1" "$2" "$3" "${MEASURE_TOP:-0}" "${4:-}" <<'PY'
import collections, difflib, sys, unicodedata


def is_chinese(ch):
    return unicodedata.name(ch, "").startswith("CJK UNIFIED IDEOGRAPH")

ref_path, out_path, label, top, repertoire_path = sys.argv[1:]
ref_lines = open(ref_path, encoding="utf-8").read().splitlines()
out_text = open(out_path, encoding="utf-8").read().replace("\r\n", "\n")
lacking = collections.Counter()
held = set(open(repertoire_path, encoding="utf-8").read()) if repertoire_path else set()
out_lines = out_text.splitlines()
total = differ = misaligned = filled = 0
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
                if repertoire_path and r not in held:  # the fill code, or the table's counterpart
                    filled += 1
                    lacking[r] += 1
                differences[(r, o or "-")] += 1
if len(ref_lines) != len(out_lines):
    print(f"{label}: warning: {len(ref_lines)} reference lines, {len(out_lines)} converted lines")
share = 100.0 * differ / total if total else 0.0
for (r, o), n in differences.most_common(int(top)):
    print(f"  {r} -> {o}  {n}")
summary = f"{label}: {differ} of {total} Chinese characters differ ({share:.3f} %); {misaligned} lines realigned"
if repertoire_path:
    summary += f"; {filled} of them are characters the target encoding lacks"
    summary += " (" + ", ".join(f"{ch} U+{ord(ch):04X} x{n}" for ch, n in lacking.most_common(20)) + ")" if lacking else ""
print(summary)
PY
}

measure() { # LANG_DIR SOURCE_CHARSET TARGET_CHARSET NAME OPENCC_CONFIG DIRECTION_OPTION LABEL WIDER_TARGET
  prepare "$1" "$2" "$4"
  opencc -c "$5" -i "$work/$4.utf8" -o "$work/$4.ref"
  "$cli" convert "$6" "$work/$4.src" "$work/$4.out" --text src --list-file "$work/types.txt"
  iconv -c -f "$3" -t UTF-8 "$work/$4.out" > "$work/$4.out.utf8" || true
  compare "$work/$4.ref" "$work/$4.out.utf8" "$7, tables"
  # Phrase mode writes what the strict target lacks in its wider form (CP950, GBK) when it can.
  "$cli" convert "$6" --phrases "$work/$4.src" "$work/$4.phrases" --text src --list-file "$work/types.txt"
  iconv -c -f "$8" -t UTF-8 "$work/$4.phrases" > "$work/$4.phrases.utf8" || true
  repertoire "$8" "$work/$8.chars"
  compare "$work/$4.ref" "$work/$4.phrases.utf8" "$7, phrases" "$work/$8.chars"
}

measure zh_CN GB2312 BIG5 gb s2tw.json --gb2big "GB2312 -> BIG5" CP950
measure zh_TW BIG5 GB2312 big t2s.json --big2gb "BIG5 -> GB2312" GBK
