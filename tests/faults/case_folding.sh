#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A folder conversion onto a file system that folds letter case (exFAT, through FUSE on a loop
# device): "Readme.txt" and "readme.txt", "Doc/" and "doc/" of the source are one name there. The
# one written first stays (two files convert at once, so either spelling may be first; a folder
# is entered in the walk's order), the other fails on its own row and writes nothing, and the job
# exits with 1; --yes replaces a file that was there before the job, never one the job made. Needs
# root, loop devices, FUSE and exfat-fuse: skipped, and said so, without them.
# Usage: case_folding.sh KORVANE_CLI
set -euo pipefail
cli=$1
work=$(mktemp -d)
mnt=$work/mnt
device=""
cleanup() {
  mountpoint -q "$mnt" 2>/dev/null && umount "$mnt"
  [ -z "$device" ] || losetup -d "$device"
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$mnt"
skip() { echo "skip - case-folding file system: $1"; exit 0; }

[ "$(id -u)" -eq 0 ] || skip "needs root (loop device and mount)"
command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null || skip "exfatprogs and exfat-fuse are not installed"
[ -c /dev/fuse ] || skip "no /dev/fuse"
truncate -s 32M "$work/exfat.img"
mkfs.exfat "$work/exfat.img" >/dev/null 2>&1 || skip "mkfs.exfat failed"
device=$(losetup -f --show "$work/exfat.img" 2>/dev/null) || skip "no free loop device"
mount.exfat-fuse "$device" "$mnt" >/dev/null 2>&1 || skip "the exFAT image cannot be mounted"
echo probe > "$mnt/Probe"
[ -e "$mnt/PROBE" ] || skip "the mounted file system does not fold letter case"
rm "$mnt/Probe"

failures=0
check() { # check DESCRIPTION CONDITION...
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}
converted() { "$cli" convert --gb2big "$1" "$work/one.txt" --yes >/dev/null && cat "$work/one.txt"; }

src=$work/src
mkdir -p "$src/Doc" "$src/doc"
printf '\xd6\xd0 upper\n' > "$src/Readme.txt"
printf '\xd6\xd0 lower\n' > "$src/readme.txt"
printf 'a\n' > "$src/Doc/a.txt"
printf 'b\n' > "$src/doc/b.txt"

# The spelling of Readme.txt / readme.txt that a run wrote: its row says OK, the other's fails.
kept_spelling() { # kept_spelling ROWS FOLDER
  local ok failed
  ok=$(grep -cE "$2/(R|r)eadme.txt	OK!" <<<"$1" || true)
  failed=$(grep -cE "$2/(R|r)eadme.txt	失败: 目标文件系统把此名与本次已写入的 (R|r)eadme.txt 视为同名, 未写入" <<<"$1" || true)
  [ "$ok" -eq 1 ] && [ "$failed" -eq 1 ] || return 1
  grep -oE "$2/(R|r)eadme.txt	OK!" <<<"$1" | sed 's|.*/||; s|\tOK!||'
}

# 1. Onto an empty folder: one spelling of each name is written, the other fails.
set +e; out=$("$cli" convert --gb2big "$src" "$mnt/out" --folder --text txt 2>&1); rc=$?; set -e
check "new destination: exit code 1" [ "$rc" -eq 1 ]
kept=$(kept_spelling "$out" "$mnt/out") || kept=""
check "new destination: one spelling written, the other failed on its row" [ -n "$kept" ]
check "new destination: the file is the written spelling's" \
  [ "$(cat "$mnt/out/readme.txt")" = "$(converted "$src/${kept:-none}")" ]
check "new destination: doc/ failed on its row" grep -q "out/doc	失败: 目标文件系统把此名与本次已写入的 Doc 视为同名, 未写入" <<<"$out"
check "new destination: Doc/ holds its own file only" [ "$(ls "$mnt/out/Doc")" = "a.txt" ]
check "new destination: two entries" [ "$(ls "$mnt/out" | wc -l)" -eq 2 ]
check "new destination: no temporary file" [ -z "$(find "$mnt/out" -name '.*.korvane-*')" ]

# 2. --yes over a destination with README.TXT from before the job: that file is replaced by the
#    spelling written first; the other does not replace what the job made.
mkdir -p "$mnt/old"; echo "from before" > "$mnt/old/README.TXT"
set +e; out=$("$cli" convert --gb2big "$src" "$mnt/old" --folder --yes --text txt 2>&1); rc=$?; set -e
check "--yes: exit code 1" [ "$rc" -eq 1 ]
kept=$(kept_spelling "$out" "$mnt/old") || kept=""
check "--yes: one spelling written over the file from before, the other failed on its row" [ -n "$kept" ]
check "--yes: the file is the written spelling's" [ "$(cat "$mnt/old/readme.txt")" = "$(converted "$src/${kept:-none}")" ]

if [ "$failures" -ne 0 ]; then echo "$failures case-folding checks failed"; exit 1; fi
echo "all case-folding checks passed"
