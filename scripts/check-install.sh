#!/usr/bin/env bash
# Installs a build into a fresh temporary prefix and runs the installed programs from outside the
# source tree, then builds the Debian package: check-install.sh BUILD_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
cd "$work"
"$work/prefix/bin/kervano" --version
"$work/prefix/bin/kervano" demo "$work/demo" >"$work/demo.log" 2>&1
grep -q "288 specimens in 3 populations and 36 families" "$work/demo.log"
test -s "$work/demo/relative-warps.txt"
test -s "$work/demo/relative-warps-scores.png"
if [ -x "$work/prefix/bin/kervano-gui" ]; then
  "$work/prefix/bin/kervano-gui" --version
  ls "$work/prefix"/lib*/kervano/plugins/libKervanoMorphometry.so "$work/prefix"/lib*/kervano/plugins/libKervanoGenetics.so >/dev/null
  # The manifest lists both plug-ins as they were installed, and nothing else.
  (cd "$work/prefix"/lib*/kervano/plugins && sha256sum --check --strict --quiet plugins.sha256 &&
     test "$(wc -l <plugins.sha256)" -eq "$(ls | grep -vc '^plugins.sha256$')")
  grep -q "kervano/plugins/plugins.sha256$" "$build/install_manifest.txt"
  test -s "$work/prefix/share/applications/kervano-gui.desktop"
fi
(cd "$build" && cpack -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb="$(ls "$work"/package/*.deb)"
dpkg-deb --contents "$deb" >"$work/contents.txt"
grep -q "usr/bin/kervano$" "$work/contents.txt"
if [ -x "$work/prefix/bin/kervano-gui" ]; then grep -q "kervano/plugins/plugins.sha256$" "$work/contents.txt"; fi
echo "installed and packaged: $(basename "$deb")"
