#!/usr/bin/env bash
# Sets up, builds the batch front end, and draws the README's pictures from the bundled sample
# data into docs/pictures/ (the reports go to a temporary folder).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/setup.sh
bash scripts/build.sh build --target kervano -DKERVANO_BUILD_TESTS=OFF -DKERVANO_BUILD_BENCH=OFF
out="$root/docs/pictures"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$root/build/bin/kervano" open "$root/data/sample-points.txt" \
  dist -q -o distances.txt plot size -o "$out/centroid-size.png" \
  rwa -q -o warps.txt plot scores --families --outline ellipse -o "$out/relative-warp-scores.png" \
  plot grid --magnify 3 -o "$out/deformation-grid.png" plot superimposition -o "$out/superimposition.png" \
  uniform -q -o uniform.txt plot scores --families --outline ellipse -o "$out/uniform-scores.png" \
  halfsib -q -o halfsib-uniform.txt --index 1 plot genetics -o "$out/heritability-uniform-1.png" \
  rwa -q -o warps-affine.txt --affine yes gmatrix -q -o gmatrix.txt \
  plot genetic-axis --magnify 4 -o "$out/genetic-axis.png" \
  animal -q -o animal.txt --pedigree "$root/data/sample-pedigree.csv" \
  plot genetic-axis --magnify 4 -o "$out/animal-genetic-axis.png" \
  procanova -q -o procanova.txt plot permutations -o "$out/procrustes-anova-permutations.png"
# The 3-D sample's pictures of the guide's page on three-dimensional landmarks.
data="$root/data"
"$root/build/bin/kervano" open "$data/sample3d-points.txt" rwa -q -o warps3d.txt --affine no \
  plot superimposition -o "$out/three-d-superimposition.png" --links "$data/sample3d-links.txt" \
  plot grid -o "$out/three-d-warp.png" --links "$data/sample3d-links.txt" --magnify 3

# The outlines page of the guide: the sample outlines imported, slid and superimposed.
"$root/build/bin/kervano" import "$root/data/sample-outlines.tps" -o outlines.txt open outlines.txt \
  slide --curves outlines.curves.csv rwa -q -o outline-warps.txt plot superimposition -o "$out/outlines-superimposition.png"
