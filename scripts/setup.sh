#!/usr/bin/env bash
# Installs what building and testing Kervano needs (Debian packages), when something is missing.
# "setup.sh fuzz" adds clang and its libFuzzer runtime, for scripts/fuzz.sh.
set -euo pipefail
packages=(build-essential cmake libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-base-private-dev qt6-svg-dev
          libgl-dev fonts-dejavu-core man-db groff-base libeigen3-dev libre2-dev pkg-config locales)
if [ "${1:-}" = "fuzz" ]; then packages+=(clang libclang-rt-14-dev); fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing ${missing[*]}..."
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
