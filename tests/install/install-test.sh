#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a built tree into a temporary prefix and checks what a desktop and a package
# manager read: the programs, the desktop entry, the AppStream metainfo, the icons, the manual
# pages and the licences; then builds the Debian package, checks its fields and contents, and
# has lintian check it where lintian is installed.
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
manuals=("$prefix/share/man/man1/korvane.1.gz" "$prefix/share/man/man1/korvane-cli.1.gz")
for file in "$desktop" "$metainfo" "${manuals[@]}" \
            "$prefix/share/doc/korvane/copyright" "$prefix/share/doc/korvane/changelog.gz" \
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

# The manual pages render without a warning.
if command -v groff >/dev/null; then
  for manual in "${manuals[@]}"; do
    warnings=$(zcat "$manual" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
    [[ -z $warnings ]] || fail "${manual##*/}: $warnings"
  done
fi
# The copyright file names the program's licence and the data's.
for licence in GPL-3+ Unicode-3.0 Apache-2.0; do
  grep -q "^License: $licence\$" "$prefix/share/doc/korvane/copyright" || fail "copyright names no $licence licence text"
done

# The window program answers --help and --version without a display, and refuses to start
# without one with a message instead of aborting.
for option in --help --version; do
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/korvane" "$option" >"$work/window.txt" 2>&1 || status=$?
  [[ $status -eq 0 ]] || fail "korvane $option without a display exited $status: $(cat "$work/window.txt")"
done
grep -q '^korvane 1\.' "$work/window.txt" || fail "korvane --version printed: $(cat "$work/window.txt")"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/korvane" >/dev/null 2>"$work/window.txt" </dev/null || status=$?
[[ $status -eq 1 ]] && grep -q 'no display' "$work/window.txt" \
  || fail "korvane without a display exited $status: $(cat "$work/window.txt")"

# Hardened as Debian builds: full RELRO with immediate binding, checked libc calls. A sanitizer
# build leaves these out on purpose (the sanitizers replace the checked calls), so it is not
# held to them. (readelf's output is read whole first: grep -q would end the pipe early.)
grep -Eq '^KORVANE_SANITIZE(_THREAD)?:BOOL=ON$' "$build/CMakeCache.txt" ||
for program in bin/korvane bin/korvane-cli; do
  grep -q 'BIND_NOW' <<<"$(readelf -d "$prefix/$program")" || fail "$program is not linked with -z now"
  grep -q 'GNU_RELRO' <<<"$(readelf -lW "$prefix/$program")" || fail "$program has no RELRO segment"
  grep -Eq '__[a-z]+_chk@' <<<"$(readelf -W --dyn-syms "$prefix/$program")" || fail "$program calls no checked libc function"
done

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
              usr/share/man/man1/korvane.1.gz usr/share/man/man1/korvane-cli.1.gz \
              usr/share/doc/korvane/copyright usr/share/doc/korvane/changelog.gz \
              usr/share/icons/hicolor/256x256/apps/korvane.png; do
    grep -q " \./$path\$" "$work/contents.txt" || fail "the package lacks /$path"
  done
  # What Debian would say of the package: no error, no warning.
  if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --suppress-tags-from-file /dev/null "$deb" >"$work/lintian.txt" 2>&1 \
      || { cat "$work/lintian.txt"; fail "lintian"; }
  else
    echo "lintian is not installed: the package is not checked by it" >&2
  fi
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed, validated and packaged: ${deb##*/}"
