#!/usr/bin/env bash
# Configures and builds Kervano quietly: build.sh DIR [--target T...] [CMake options...].
# The build log goes to DIR/build.log and is shown only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
targets=()
options=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ]; then targets+=(--target "$2"); shift 2; else options+=("$1"); shift; fi
done
mkdir -p "$dir"
echo "Building Kervano in $dir/ (log in $dir/build.log)..."
if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${options[@]}" &&
       cmake --build "$dir" -j"$(nproc)" "${targets[@]}"; } >"$dir/build.log" 2>&1; then
  tail -n 60 "$dir/build.log"
  echo "The build failed; the whole log is in $dir/build.log" >&2
  exit 1
fi
