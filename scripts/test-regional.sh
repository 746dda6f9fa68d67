#!/usr/bin/env bash
# Runs the tests of a build again in a decimal-comma locale, de_DE.UTF-8 (made with localedef
# from the Debian package locales when the system lacks it): test-regional.sh BUILD_DIR. The test
# programs already built are run as they are. Each sets the decimal separator from the regional
# settings as the batch program does, so every test that does not fix its own separator runs with
# "," and the desktop's tests in a German regional format; a locale that does not give "," fails
# the run instead of repeating the one in the C locale. The install, guide and manual checks run
# their programs in the C locale of their own and are left out.
set -euo pipefail
build="$(cd "${1:?usage: test-regional.sh BUILD_DIR}" && pwd)"
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Making the locale de_DE.UTF-8..."
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
echo "Running the tests in $build in the locale de_DE.UTF-8..."
LC_ALL=de_DE.UTF-8 KERVANO_TEST_DECIMAL_SEPARATOR=, \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E '^(InstallAndPackage|GuideExamples|ManualPages)$'
