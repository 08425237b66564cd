#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What real trees and real users do to the file jobs, through korvane-cli: a destination reached
# inside the source through a bind mount, two replaces at once on one large file, a user
# rewriting a file another user owns, a file that is one huge line under a memory limit.
# Checked each time: nothing outside the chosen folders changes, no file is lost or half
# written, no temporary file is left, and the exit code and rows tell what happened.
# Cases that need root (bind mounts, other users) are skipped, and said so, without it.
# Usage: file_safety.sh KORVANE_CLI
set -euo pipefail
cli=$1
work=$(mktemp -d)
mounted=""
trap '[ -z "$mounted" ] || umount "$mounted"; rm -rf "$work"' EXIT
chmod 755 "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

failures=0
check() { # check DESCRIPTION CONDITION...
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}
skip() { echo "skip - $1"; }
sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
no_temporaries() { [ -z "$(find "$1" -name '.*.korvane-*' -print)" ]; }
line=$(printf '\xd6\xd0\xb9\xfa foo \xb7\xa2\xd5\xb9')
make_file() { head -n "$2" < <(yes "$line") > "$1"; }

# 1. A destination inside the source through a bind mount of one of its folders: no textual or
#    resolved test sees it, and ".." leads out of the mount; it is refused before anything is
#    written, so no out/out/out/... is built.
mkdir -p "$work/bind/src/out" "$work/bind/src/sub" "$work/bind/mnt"
make_file "$work/bind/src/a.txt" 5; make_file "$work/bind/src/sub/b.txt" 5
before=$(sums "$work/bind/src")
if [ "$(id -u)" -eq 0 ] && mount --bind "$work/bind/src/out" "$work/bind/mnt" 2>/dev/null; then
  mounted=$work/bind/mnt
  set +e; out=$("$cli" convert --gb2big "$work/bind/src" "$work/bind/mnt" --folder --yes --text txt 2>&1); rc=$?; set -e
  check "bind mount: refused, exit code 2" [ "$rc" -eq 2 ]
  check "bind mount: the message says why" grep -q "目标文件夹不能是源文件夹的子文件夹或与源文件夹相同!" <<<"$out"
  check "bind mount: nothing written in the source" [ "$(sums "$work/bind/src")" = "$before" ]
  check "bind mount: no folder made in the destination" [ -z "$(ls -A "$work/bind/src/out")" ]
  umount "$mounted"; mounted=""
else
  skip "bind mount cases (need root and mount)"
fi

# 2. Two folder replaces at once on one tree with a large file: neither takes the other's new
#    file for a text file, and no rename goes over a file the other job put there: the file
#    ends whole, as one replace makes it.
mkdir -p "$work/twice/tree" "$work/twice/ref"
make_file "$work/twice/tree/large.txt" 2000000 # about 35 MB
cp "$work/twice/tree/large.txt" "$work/twice/ref/large.txt"
"$cli" replace "$work/twice/ref" foo bar --folder --text txt >/dev/null
set +e
"$cli" replace "$work/twice/tree" foo bar --folder --text txt >"$work/twice/one.out" 2>&1 & first=$!
"$cli" replace "$work/twice/tree" foo bar --folder --text txt >"$work/twice/two.out" 2>&1 & second=$!
wait "$first"; rc1=$?; wait "$second"; rc2=$?
set -e
check "two replaces: each ends with 0 or 1" [ "$rc1" -le 1 ] && [ "$rc2" -le 1 ]
check "two replaces: same size as one replace makes" [ "$(stat -c %s "$work/twice/tree/large.txt")" = "$(stat -c %s "$work/twice/ref/large.txt")" ]
check "two replaces: same bytes as one replace makes" [ "$(sums "$work/twice/tree")" = "$(sums "$work/twice/ref")" ]
check "two replaces: no temporary file" no_temporaries "$work/twice/tree"

# 3. A user rewriting a writable file that another user owns: a rewrite would make it the
#    user's own, so it is left as it was, and its row says why.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$work/owner"; chmod 1777 "$work/owner"
  make_file "$work/owner/root.txt" 3; chmod 666 "$work/owner/root.txt"
  before=$(sha256sum < "$work/owner/root.txt")
  set +e; out=$(runuser -u nobody -- env HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    "$cli" replace "$work/owner/root.txt" foo bar --text txt --list-file "$work/owner-list.txt" 2>&1); rc=$?; set -e
  check "other owner: exit code 1" [ "$rc" -eq 1 ]
  check "other owner: still root's" [ "$(stat -c %u "$work/owner/root.txt")" -eq 0 ]
  check "other owner: unchanged" [ "$(sha256sum < "$work/owner/root.txt")" = "$before" ]
  check "other owner: the row says why" grep -q "belongs to another user" <<<"$out"
else
  skip "other owner case (needs root to make a file of another user)"
fi

# 4. A file that is one huge line, under a memory limit: the job does not die of it; that file
#    is converted whole or fails with its row, and the others are converted.
set +e; (ulimit -v 150000; "$cli" >/dev/null 2>&1); starts=$?; set -e
if [ "$starts" -eq 2 ]; then # the usage message: the program runs under this limit
  mkdir -p "$work/line/src"
  head -c 200000000 /dev/zero | tr '\0' 'a' > "$work/line/src/huge.txt"
  make_file "$work/line/src/small.txt" 3
  set +e; out=$(ulimit -v 150000; "$cli" convert --gb2big "$work/line/src" "$work/line/out" --folder --text txt 2>&1); rc=$?; set -e
  check "one huge line: the job ends with its summary" grep -q "转换完成" <<<"$out"
  check "one huge line: exit code 0 or 1" [ "$rc" -le 1 ]
  check "one huge line: the other file converted" [ -s "$work/line/out/small.txt" ]
  check "one huge line: whole or absent" bash -c '[ ! -e "$1" ] || [ "$(stat -c %s "$1")" -ge 200000000 ]' _ "$work/line/out/huge.txt"
  check "one huge line: a failure has its row" bash -c '[ "$1" -eq 0 ] || grep -q "huge.txt.*失败" <<<"$2"' _ "$rc" "$out"
  check "one huge line: no temporary file" no_temporaries "$work/line/out"
else
  skip "one huge line under a memory limit (the program cannot start under it: a sanitizer build?)"
fi

if [ "$failures" -ne 0 ]; then echo "$failures safety checks failed"; exit 1; fi
echo "all safety checks passed"
