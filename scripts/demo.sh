#!/usr/bin/env bash
# Sets up, builds, and runs the main job on the bundled sample data: reports go to kervano-demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
./build/apps/cli/kervano demo "${1:-kervano-demo}"
