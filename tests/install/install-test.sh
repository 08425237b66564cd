#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a built tree into a temporary prefix and checks what a desktop and a package
# manager read: the programs, the desktop entry, the AppStream metainfo, the icons and the
# manual page; then builds the Debian package and checks its fields and contents.
# usage: tests/install/install-test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for program in korvane korvane-cli; do
  [[ -x $prefix/bin/$program ]] || fail "bin/$program is not installed"
done
desktop=$prefix/share/applications/korvane.desktop
metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null | head -n 1)
manual=$prefix/share/man/man1/korvane-cli.1
for file in "$desktop" "$metainfo" "$manual" \
            "$prefix/share/icons/hicolor/64x64/apps/korvane.png" \
            "$prefix/share/icons/hicolor/256x256/apps/korvane.png"; do
  [[ -n $file && -f $file ]] || fail "not installed: ${file:-a metainfo file}"
done

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.txt" 2>&1 || { cat "$work/appstream.txt"; fail "appstreamcli validate"; }
# The entry starts an installed program, shows an installed icon, and is found in both scripts.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[[ -x $prefix/bin/${exec_line%% *} ]] || fail "Exec=$exec_line names no installed program"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ -f $prefix/share/icons/hicolor/64x64/apps/$icon.png ]] || fail "Icon=$icon is not installed"
grep -q '^Name\[zh_CN\]=' "$desktop" || fail "no simplified Chinese name"
grep -q '^Name\[zh_TW\]=' "$desktop" || fail "no traditional Chinese name"
grep -q '^Categories=.*Utility;' "$desktop" || fail "not in the Utility category"
grep -q '<launchable type="desktop-id">korvane.desktop</launchable>' "$metainfo" \
  || fail "the metainfo does not launch korvane.desktop"

# The manual page renders without a warning.
if command -v groff >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z "$manual" 2>&1)
  [[ -z $warnings ]] || fail "manual page: $warnings"
fi

# The installed console program runs away from the build tree: without arguments it prints
# its usage and refuses (exit 2).
status=0
"$prefix/bin/korvane-cli" >/dev/null 2>"$work/usage.txt" </dev/null || status=$?
[[ $status -eq 2 ]] || fail "installed korvane-cli without arguments exited $status"
grep -q 'korvane-cli convert' "$work/usage.txt" || fail "installed korvane-cli printed no usage"
# The file commands start light: korvane-cli itself needs neither Qt nor ICU.
libraries=$(readelf -d "$prefix/bin/korvane-cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -Eq 'libQt6|libicu' <<<"$libraries" && fail "korvane-cli needs $(tr "\n" " " <<<"$libraries")"
# The database command is a program of its own, found beside the installed korvane-cli.
"$prefix/bin/korvane-cli" database --help >"$work/database.txt" 2>&1 \
  || fail "installed korvane-cli database --help: $(cat "$work/database.txt")"
grep -q -- '--driver sqlite' "$work/database.txt" || fail "installed korvane-cli database printed no usage"

# The Debian package: Debian's package names, SQL drivers recommended, a CJK font required.
cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.txt" 2>&1 \
  || { cat "$work/cpack.txt"; fail "cpack -G DEB"; }
deb=$(find "$work/package" -maxdepth 1 -name 'korvane_*.deb' | head -n 1)
if [[ -z $deb ]]; then
  fail "no .deb was made"
else
  field() { dpkg-deb -f "$deb" "$1"; }
  [[ $(field Package) == korvane ]] || fail "Package: $(field Package)"
  for needed in libqt6widgets6 libqt6sql6 libicu fonts-wqy-microhei; do
    field Depends | grep -q "$needed" || fail "Depends lacks $needed: $(field Depends)"
  done
  for driver in sqlite psql mysql odbc; do
    field Recommends | grep -q "libqt6sql6-$driver" || fail "Recommends lacks libqt6sql6-$driver"
  done
  dpkg-deb -c "$deb" >"$work/contents.txt"
  for path in usr/bin/korvane usr/bin/korvane-cli usr/libexec/korvane/korvane-cli-database \
              usr/share/applications/korvane.desktop \
              usr/share/man/man1/korvane-cli.1 usr/share/icons/hicolor/256x256/apps/korvane.png; do
    grep -q " \./$path\$" "$work/contents.txt" || fail "the package lacks /$path"
  done
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed, validated and packaged: ${deb##*/}"
