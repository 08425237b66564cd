#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Faults injected through the process's limits and the file system's permissions while
# korvane-cli converts and replaces: a full disk (ulimit -f), a source that cannot be read, a
# destination folder that cannot be written, a folder that cannot be listed, a folder in which
# the replace job cannot create its temporary file. In every case the original files are intact,
# no partial file is left, the row and the final status say what failed, and the job ends.
# Permission faults run as an unprivileged user when this runs as root (root ignores them).
# Usage: file_faults.sh KORVANE_CLI
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
as=()
if [ "$(id -u)" -eq 0 ]; then
  as=(runuser -u nobody -- env HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME")
fi
run() { "${as[@]}" "$cli" "$@"; }

failures=0
check() { # check DESCRIPTION CONDITION...
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}
sums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
no_temporaries() { [ -z "$(find "$1" -name '.*.korvane-*' -print)" ]; }

line=$(printf '\xd6\xd0\xb9\xfa foo \xb7\xa2\xd5\xb9')
make_file() { head -n "$2" < <(yes "$line") > "$1"; }
fresh() { # a fresh case folder owned by the user that runs the jobs
  rm -rf "$work/case"; mkdir -p "$work/case/src/sub"
  make_file "$work/case/src/small.txt" 10
  make_file "$work/case/src/big.txt" 40000      # about 700 KB
  make_file "$work/case/src/sub/other.txt" 10
  [ ${#as[@]} -eq 0 ] || chown -R nobody:nogroup "$work/case" "$HOME"
}

# 1. Full disk while converting one file: the file size limit stops the write part way.
fresh; before=$(sums "$work/case/src")
set +e; out=$(ulimit -f 200; run convert --gb2big "$work/case/src/big.txt" "$work/case/new.txt" 2>&1); rc=$?; set -e
check "full disk, one file: exit code 1" [ "$rc" -eq 1 ]
check "full disk, one file: no new file" [ ! -e "$work/case/new.txt" ]
check "full disk, one file: no temporary file" no_temporaries "$work/case"
check "full disk, one file: source intact" [ "$(sums "$work/case/src")" = "$before" ]
check "full disk, one file: the failure names the new file" grep -q "new.txt.*失败" <<<"$out"
check "full disk, one file: no temporary name in any message" bash -c '! grep -q korvane- <<<"$1"' _ "$out"

# 2. Full disk in a folder conversion: the big file fails, the others arrive, the job ends.
fresh; before=$(sums "$work/case/src")
set +e; out=$(ulimit -f 200; run convert --gb2big "$work/case/src" "$work/case/out" --folder --yes --text txt 2>&1); rc=$?; set -e
check "full disk, folder: exit code 1" [ "$rc" -eq 1 ]
check "full disk, folder: big.txt absent" [ ! -e "$work/case/out/big.txt" ]
check "full disk, folder: small files converted" [ -s "$work/case/out/small.txt" ] 
check "full disk, folder: subfolder converted" [ -s "$work/case/out/sub/other.txt" ]
check "full disk, folder: no temporary file" no_temporaries "$work/case/out"
check "full disk, folder: source intact" [ "$(sums "$work/case/src")" = "$before" ]
check "full disk, folder: the row says it failed" grep -q "big.txt.*失败" <<<"$out"
check "full disk, folder: the final status counts it" grep -q "转换完成.*1" <<<"$out"

# 3. A source file that cannot be read.
fresh; chmod 000 "$work/case/src/small.txt"
set +e; out=$(run convert --gb2big "$work/case/src" "$work/case/out" --folder --yes --text txt 2>&1); rc=$?; set -e
chmod 644 "$work/case/src/small.txt"
check "unreadable source: exit code 1" [ "$rc" -eq 1 ]
check "unreadable source: no target for it" [ ! -e "$work/case/out/small.txt" ]
check "unreadable source: the others converted" [ -s "$work/case/out/big.txt" ]
check "unreadable source: the row says it failed" grep -q "small.txt.*失败" <<<"$out"

# 4. A destination folder that cannot be written.
fresh; mkdir -p "$work/case/locked"; [ ${#as[@]} -eq 0 ] || chown nobody:nogroup "$work/case/locked"
chmod 555 "$work/case/locked"
set +e; out=$(run convert --gb2big "$work/case/src/small.txt" "$work/case/locked/new.txt" 2>&1); rc=$?; set -e
check "unwritable destination: refused or failed" [ "$rc" -ne 0 ]
check "unwritable destination: nothing written" [ -z "$(ls -A "$work/case/locked")" ]
check "unwritable destination: a message names it" grep -q "locked" <<<"$out"

# 5. A folder that cannot be listed.
fresh; before=$(sums "$work/case/src"); chmod 000 "$work/case/src/sub"
set +e; out=$(run convert --gb2big "$work/case/src" "$work/case/out" --folder --yes --text txt 2>&1); rc=$?; set -e
chmod 755 "$work/case/src/sub"
check "unlistable folder: exit code 1" [ "$rc" -eq 1 ]
check "unlistable folder: the other files converted" [ -s "$work/case/out/small.txt" ] 
check "unlistable folder: the job ends with its final status" grep -q "转换完成" <<<"$out"
check "unlistable folder: it is reported" grep -q "sub" <<<"$out"
check "unlistable folder: source intact" [ "$(sums "$work/case/src")" = "$before" ]

# 6. Full disk while the replace job rewrites a file.
fresh; before=$(sums "$work/case/src")
set +e; out=$(ulimit -f 200; run replace "$work/case/src" foo bar --folder --text txt 2>&1); rc=$?; set -e
check "full disk, replace: exit code 1" [ "$rc" -eq 1 ]
check "full disk, replace: big.txt unchanged" cmp -s "$work/case/src/big.txt" <(cd "$work" && make_file /dev/stdout 40000)
check "full disk, replace: small.txt rewritten" grep -q bar "$work/case/src/small.txt"
check "full disk, replace: no temporary file" no_temporaries "$work/case/src"
check "full disk, replace: the row says it failed" grep -q "big.txt.*失败" <<<"$out"

# 7. The replace job cannot create its temporary file (read-only folder).
fresh; before=$(sums "$work/case/src"); chmod 555 "$work/case/src/sub"
set +e; out=$(run replace "$work/case/src" foo bar --folder --text txt 2>&1); rc=$?; set -e
chmod 755 "$work/case/src/sub"
check "read-only folder, replace: exit code 1" [ "$rc" -eq 1 ]
check "read-only folder, replace: its file unchanged" grep -q foo "$work/case/src/sub/other.txt"
check "read-only folder, replace: the others rewritten" grep -q bar "$work/case/src/small.txt"
check "read-only folder, replace: the row says it failed" grep -q "other.txt.*失败" <<<"$out"

if [ "$failures" -ne 0 ]; then echo "$failures fault checks failed"; exit 1; fi
echo "all fault checks passed"
