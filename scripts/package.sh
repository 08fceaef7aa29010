#!/usr/bin/env bash
# Builds the Debian package for shops into build/ (carsales_<version>_<arch>.deb)
# and prints its path. Install it with: apt install ./build/carsales_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
rm -f carsales_*.deb
cpack -G DEB > cpack.log || { cat cpack.log; exit 1; }
ls "$PWD"/carsales_*.deb
