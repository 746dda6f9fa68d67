#!/usr/bin/env bash
# Sets up, builds everything (warnings are errors) in build-tests/, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build-tests -DKERVANO_WARNINGS_AS_ERRORS=ON
ctest --test-dir build-tests --output-on-failure -j"$(nproc)"
