#!/usr/bin/env bash
# Renders every window to PNG from a demo database, headless: shots/*.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
mkdir -p shots
QT_QPA_PLATFORM=offscreen build/bin/carsales-screens shots
ls shots
