#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on its own database
# (build/bin/trfp.mdb, made at the first start).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/carsales "$@"
