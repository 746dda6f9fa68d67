#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs every one of them, side by side,
# for SECONDS seconds (default 60) from its seed corpus in fuzz/corpus/<target>/ and its
# dictionary fuzz/dict/<target>.dict, <target> being the file name without "_fuzz". New inputs
# libFuzzer finds are kept in build-fuzz/corpus/<target>/; a finding leaves its input in
# build-fuzz/findings/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
dir="${KERVANO_FUZZ_DIR:-build-fuzz}"
bash scripts/setup.sh fuzz
# Only the targets and what they link: the importers, the data library, the ANOVA and, for the
# arguments' target, the batch front end.
build_targets=()
for src in fuzz/*_fuzz.cpp; do build_targets+=(--target "$(basename "$src" .cpp)"); done
bash scripts/build.sh "$dir" "${build_targets[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKERVANO_BUILD_FUZZ=ON \
  -DKERVANO_WARNINGS_AS_ERRORS=ON \
  -DKERVANO_BUILD_TESTS=OFF -DKERVANO_BUILD_BENCH=OFF -DKERVANO_BUILD_GUI=OFF
mkdir -p "$dir/findings"
# KERVANO_FUZZ_JOBS=N runs at most N targets at a time on a shared machine (default: all at once).
jobs_max="${KERVANO_FUZZ_JOBS:-0}"
targets=()
for src in fuzz/*_fuzz.cpp; do
  target=$(basename "$src" .cpp)
  name=${target%_fuzz}
  mkdir -p "$dir/corpus/$name"
  dict=()
  [ -f "fuzz/dict/$name.dict" ] && dict=(-dict="fuzz/dict/$name.dict")
  if [ "$jobs_max" -gt 0 ]; then
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  fi
  echo "Fuzzing $target for $seconds s (log in $dir/$target.log)..."
  rm -f "$dir/$target.status"
  (
    status=0
    "$dir/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/findings/$target-" "${dict[@]}" "$dir/corpus/$name" "fuzz/corpus/$name" \
      >"$dir/$target.log" 2>&1 || status=$?
    echo "$status" >"$dir/$target.status"
  ) &
  targets+=("$target")
done
wait
status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$dir/$target.status" 2>/dev/null)" = 0 ]; then
    echo "$target: no finding; $(grep -E '^#[0-9]+.*(DONE|cov:)' "$dir/$target.log" | tail -n 1)"
  else
    echo "$target: FINDING, see $dir/$target.log" >&2
    status=1
  fi
done
exit $status
