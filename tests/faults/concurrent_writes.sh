#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Another program writes a file while korvane-cli converts or replaces it: it truncates the file,
# appends to it or rewrites it in place, at a random moment of the job, for a long file named
# alone and for a file of a tree (a long one, or one of many short ones). Afterwards every file is
# the other program's version or the job's complete output (of the file before or after that
# program's write), never a mix or a cut; a file the job gave up has a row saying why, and the job
# exits with 1. The other files of a tree are done as usual.
# Usage: concurrent_writes.sh KORVANE_CLI [ROUNDS]
set -euo pipefail
cli=$1
rounds=${2:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

failures=0
fail() { echo "FAIL - $*"; failures=$((failures + 1)); }
line=$(printf '\xd6\xd0\xb9\xfa\xc8\xcb\xc3\xf1 foo \xb7\xa2\xd5\xb9')
make_file() { head -n "$2" < <(yes "$line") > "$1"; }
ms() { echo $(( $(date +%s%N) / 1000000 )); }

# What the other program does to a file, and the same to a copy (to tell its version).
touch_file() { # touch_file ACTION FILE
  case $1 in
    truncate) : > "$2" ;;
    append) echo "written by another program" >> "$2" ;;
    rewrite) printf 'EDITED' | dd of="$2" bs=6 count=1 conv=notrunc status=none ;;
  esac
}
# The job's output for a file of the given content.
job_output() { # job_output JOB IN OUT
  rm -f "$3"
  if [ "$1" = convert ]; then
    "$cli" convert --gb2big "$2" "$3" --yes --text txt >/dev/null
  else
    cp "$2" "$3"; "$cli" replace "$3" foo bar --text txt >/dev/null
  fi
}
# Every content the touched file may rightly end with, one file each in $1: for a conversion the
# new file made from the source before or after the other program's write (never a cut); for a
# replace the other program's version (its write came first and the job read it, or the job gave
# the file up, or the write came after the job's rename and went into the job's output).
allowed_versions() { # allowed_versions DIR JOB ACTION ORIGINAL
  local dir=$1 job=$2 action=$3 original=$4
  mkdir -p "$dir"
  cp "$original" "$work/theirs.txt"; touch_file "$action" "$work/theirs.txt"
  job_output "$job" "$work/theirs.txt" "$dir/job-after.txt"
  if [ "$job" = convert ]; then
    job_output convert "$original" "$dir/job-before.txt"
  else
    cp "$work/theirs.txt" "$dir/theirs.txt"
    job_output replace "$original" "$dir/theirs-on-job.txt"; touch_file "$action" "$dir/theirs-on-job.txt"
  fi
}
one_of() { # one_of FILE DIR: FILE equals one of the files in DIR
  local candidate
  for candidate in "$2"/*; do cmp -s "$1" "$candidate" && return 0; done
  return 1
}

src=$work/src
mkdir -p "$src/tree/sub"
make_file "$src/long.txt" 800000          # about 14 MB, so that reading it is most of the job
for i in $(seq 1 60); do make_file "$src/tree/s$i.txt" 20; done
make_file "$src/tree/sub/long.txt" 400000
"$cli" convert --gb2big "$src/tree" "$work/ref-convert" --folder --text txt >/dev/null
cp -r "$src/tree" "$work/ref-replace"; "$cli" replace "$work/ref-replace" foo bar --folder --text txt >/dev/null
job_output replace "$src/long.txt" "$work/timing.txt"
start=$(ms); job_output replace "$src/long.txt" "$work/timing.txt"; long_ms=$(( $(ms) - start + 1 ))
start=$(ms); job_output convert "$src/long.txt" "$work/timing.txt"; long_ms=$(( long_ms > $(ms) - start + 1 ? long_ms : $(ms) - start + 1 ))

during=0
runs=0
for round in $(seq 1 "$rounds"); do
  for job in convert replace; do
    for scope in file tree-long tree-short; do
      for action in truncate append rewrite; do
        case=$work/case; rm -rf "$case"; mkdir -p "$case"
        if [ "$scope" = file ]; then
          cp "$src/long.txt" "$case/long.txt"; target=long.txt; args=("$case/long.txt")
        else
          cp -r "$src/tree" "$case/in"; args=("$case/in" --folder)
          [ "$scope" = tree-long ] && target=in/sub/long.txt || target=in/s$((RANDOM % 60 + 1)).txt
        fi
        allowed=$work/allowed-$job-$action-${target//\//-}
        [ -d "$allowed" ] || allowed_versions "$allowed" "$job" "$action" "$case/$target"
        cp "$case/$target" "$work/theirs.txt"; touch_file "$action" "$work/theirs.txt"
        [ "$job" = convert ] && out=("$case/out") || out=()
        [ "$job" = convert ] && [ "$scope" = file ] && out=("$case/out.txt")
        delay=$(awk -v r="$RANDOM" -v m="$long_ms" 'BEGIN { printf "%.3f", (r % m) / 1000 }')
        set +e
        if [ "$job" = convert ]; then
          "$cli" convert --gb2big "${args[@]}" "${out[@]}" --yes --text txt >"$case/rows" 2>&1 &
        else
          "$cli" replace "${args[@]}" foo bar --text txt >"$case/rows" 2>&1 &
        fi
        pid=$!
        sleep "$delay"; touch_file "$action" "$case/$target"
        wait "$pid"; rc=$?
        set -e
        runs=$((runs + 1))
        what="$job $scope $action (round $round, after ${delay}s)"
        # The file the job wrote for the touched one: its output, or the file itself.
        if [ "$job" = convert ]; then
          [ "$scope" = file ] && result=$case/out.txt || result=$case/out/${target#in/}
        else
          result=$case/$target
        fi
        if grep -q "被其他程序修改" "$case/rows"; then
          during=$((during + 1))
          [ "$rc" -eq 1 ] || fail "$what: a file given up, but exit code $rc"
          if [ "$job" = convert ]; then
            [ ! -e "$result" ] || fail "$what: a new file from a changed source"
          else
            cmp -s "$result" "$work/theirs.txt" || fail "$what: the other program's version was not kept"
          fi
        else
          [ "$rc" -eq 0 ] || fail "$what: exit code $rc without a row saying why: $(cat "$case/rows")"
          [ -e "$result" ] && one_of "$result" "$allowed" \
            || fail "$what: $result is neither the other program's version nor the job's complete output"
        fi
        [ "$job" = replace ] || cmp -s "$case/$target" "$work/theirs.txt" || fail "$what: the source was changed by the job"
        [ -z "$(find "$case" -name '.*.korvane-*')" ] || fail "$what: a temporary file was left"
        if [ "$scope" != file ]; then # every other file of the tree as an undisturbed job makes it
          [ "$job" = convert ] && made=$case/out || made=$case/in
          while IFS= read -r -d '' file; do
            rel=${file#"$work/ref-$job"/}
            [ "in/$rel" = "$target" ] || cmp -s "$file" "$made/$rel" || fail "$what: $rel is not as the job makes it"
          done < <(find "$work/ref-$job" -type f -print0)
        fi
      done
    done
  done
done
echo "$runs runs, $during of them with a write during the job's reading"
if [ "$failures" -ne 0 ]; then echo "$failures checks failed"; exit 1; fi
echo "all checks passed: every file is the other program's version or the job's complete output"
