#!/usr/bin/env bash
# Sets up, builds the batch front end, and runs the main job on the bundled sample data:
# reports go to kervano-demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build --target kervano -DKERVANO_BUILD_TESTS=OFF -DKERVANO_BUILD_BENCH=OFF
./build/bin/kervano demo "${1:-kervano-demo}"
