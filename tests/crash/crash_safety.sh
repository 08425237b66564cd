#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Stops korvane-cli at random moments of a folder conversion and of a folder replace, many times,
# with SIGKILL, SIGINT and SIGTERM in turn. After every stop: each source file is byte-identical
# to before, and each file under a real name in the destination is complete (the same as an
# uninterrupted run makes). After SIGKILL only the jobs' own temporary files (".NAME.korvane-
# XXXXXX", which no job takes for a text file) may stand beside them; after SIGINT or SIGTERM
# none, and the exit code is 130 or 143 (0 if the job had ended). A rerun then completes.
# Usage: crash_safety.sh KORVANE_CLI [ROUNDS]
set -euo pipefail
cli=$1
rounds=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A source tree of GB text files and a few binary ones, large enough to take a while.
make_tree() {
  local root=$1 line
  line=$(printf '\xd6\xd0\xb9\xfa\xc8\xcb\xc3\xf1 foo \xb7\xa2\xd5\xb9 ')
  for d in 1 2 3 4; do
    mkdir -p "$root/d$d/sub"
    for f in $(seq 1 6); do
      head -n 30000 < <(yes "$line$d$f") > "$root/d$d/f$f.txt"
      head -n 20000 < <(yes "$line") > "$root/d$d/sub/g$f.txt"
    done
    head -c 100000 /dev/urandom > "$root/d$d/blob.bin"
  done
}

checksums() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

# Files under real names in $1 must equal the files of the same path in reference $2; any other
# file must be a temporary file of the jobs, and only when $3 allows them.
check_complete() {
  local dir=$1 reference=$2 temporaries=${3:-yes} rel
  while IFS= read -r -d '' path; do
    rel=${path#"$dir"/}
    if [ -f "$reference/$rel" ]; then
      cmp -s "$path" "$reference/$rel" || fail "$rel is not complete after a kill"
    else
      case $(basename "$rel") in
        .*.korvane-*) [ "$temporaries" = yes ] || fail "temporary file $rel left after a clean stop" ;;
        *) fail "unexpected file $rel after a kill" ;;
      esac
    fi
  done < <(find "$dir" -type f -print0)
}

signals=(KILL INT TERM)
# Sends signal $3 to $1 at a random moment within $2 ms; checks the exit code of a clean stop.
kill_at_random() {
  local pid=$1 max_ms=$2 signal=$3 rc=0
  sleep "$(awk -v r="$RANDOM" -v m="$max_ms" 'BEGIN { printf "%.3f", (r % m) / 1000 }')"
  kill -"$signal" "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || rc=$?
  case $signal in
    INT) [ "$rc" -eq 130 ] || [ "$rc" -eq 0 ] || fail "exit code $rc after SIGINT" ;;
    TERM) [ "$rc" -eq 143 ] || [ "$rc" -eq 0 ] || fail "exit code $rc after SIGTERM" ;;
  esac
}
temporaries_allowed() { [ "$1" = KILL ] && echo yes || echo no; }

src=$work/src
make_tree "$src"
before=$(checksums "$src")

# Reference results of uninterrupted runs.
"$cli" convert --gb2big "$src" "$work/ref-convert" --folder --yes --text txt --not-text bin >/dev/null
cp -a "$src" "$work/ref-replace"
"$cli" replace "$work/ref-replace" foo bar --folder --text txt --not-text bin >/dev/null

start=$(date +%s%N)
"$cli" convert --gb2big "$src" "$work/timing" --folder --yes --text txt --not-text bin >/dev/null
convert_ms=$(( ($(date +%s%N) - start) / 1000000 + 1 ))

for round in $(seq 1 "$rounds"); do
  dest=$work/dest
  signal=${signals[round % 3]}
  "$cli" convert --gb2big "$src" "$dest" --folder --yes --text txt --not-text bin >/dev/null 2>&1 &
  kill_at_random $! "$convert_ms" "$signal"
  [ "$(checksums "$src")" = "$before" ] || fail "a source file changed (convert, round $round)"
  [ -d "$dest" ] && check_complete "$dest" "$work/ref-convert" "$(temporaries_allowed "$signal")"
  "$cli" convert --gb2big "$src" "$dest" --folder --yes --text txt --not-text bin >/dev/null \
    || fail "rerun of the conversion failed (round $round)"
  check_complete "$dest" "$work/ref-convert"
  diff <(cd "$dest" && find . -type f ! -name '.*.korvane-*' | sort) \
       <(cd "$work/ref-convert" && find . -type f | sort) >/dev/null \
    || fail "rerun of the conversion left files missing (round $round)"
  rm -rf "$dest"
done

for round in $(seq 1 "$rounds"); do
  copy=$work/replace
  signal=${signals[round % 3]}
  rm -rf "$copy"; cp -a "$src" "$copy"
  "$cli" replace "$copy" foo bar --folder --text txt --not-text bin >/dev/null 2>&1 &
  kill_at_random $! "$convert_ms" "$signal"
  # Every file is either untouched or completely rewritten.
  while IFS= read -r -d '' path; do
    rel=${path#"$copy"/}
    case $(basename "$rel") in
      .*.korvane-*) [ "$signal" = KILL ] || fail "temporary file $rel left after SIG$signal (round $round)"; continue ;;
    esac
    cmp -s "$path" "$src/$rel" || cmp -s "$path" "$work/ref-replace/$rel" \
      || fail "$rel is half rewritten after a kill (round $round)"
  done < <(find "$copy" -type f -print0)
  for f in $(cd "$src" && find . -type f); do
    [ -f "$copy/$f" ] || fail "$f is gone after a kill of the replace job (round $round)"
  done
  "$cli" replace "$copy" foo bar --folder --text txt --not-text bin >/dev/null \
    || fail "rerun of the replace failed (round $round)"
  check_complete "$copy" "$work/ref-replace"
done
echo "crash safety: $rounds stops of each job (SIGKILL, SIGINT, SIGTERM in turn), nothing lost"
