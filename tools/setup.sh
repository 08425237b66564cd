#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what Korvane needs on Debian 12 (when missing), then configures and builds.
# Usage: tools/setup.sh [--configure-only] [BUILD_DIR] [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
configure_only=false
if [[ ${1:-} == --configure-only ]]; then configure_only=true; shift; fi
build=${1:-$root/build}
shift || true

packages=(
  build-essential cmake ninja-build pkg-config git python3
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-mysql libqt6sql6-odbc
  odbc-postgresql
  libicu-dev libgtest-dev libbenchmark-dev libsqlite3-dev libpq-dev libmariadb-dev libuchardet-dev uchardet
  fonts-wqy-microhei xvfb xauth
  locales unicode-data opencc libopencc1.1 libopencc-data manpages-zh rime-essay fortunes-zh
  postgresql mariadb-server-core mariadb-client-core
  clang libclang-rt-14-dev
  qt6-translations-l10n desktop-file-utils appstream dpkg-dev file groff-base lintian
  exfatprogs exfat-fuse
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
$configure_only || cmake --build "$build" -j"$(nproc)"
