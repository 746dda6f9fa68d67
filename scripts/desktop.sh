#!/usr/bin/env bash
# Sets up, builds the desktop, and starts it on the bundled sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DKERVANO_BUILD_TESTS=OFF -DKERVANO_BUILD_BENCH=OFF
exec ./build/bin/kervano-gui data/sample-points.txt data/sample-phenotypes.txt "$@"
