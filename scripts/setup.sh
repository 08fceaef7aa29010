#!/usr/bin/env bash
# Installs what the build, the tests, the screenshots and the package need (Debian 12,
# as root).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev libqt6sql6-sqlite qt6-image-formats-plugins
  qt6-translations-l10n libsqlite3-dev libxlsxwriter-dev libsodium-dev mdbtools-dev
  fonts-wqy-zenhei poppler-utils sqlite3 unzip xdg-utils
  libpq-dev postgresql-15
  dpkg-dev file lintian desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
fi
