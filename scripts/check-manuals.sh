#!/usr/bin/env bash
# Installs a build into a fresh temporary prefix and checks its manuals: the manual pages are
# installed, render with man and groff without a warning, carry the version of the programs and
# name every step of the batch program; the user's guide is installed, and every --help of the
# installed programs names that installed guide. check-manuals.sh BUILD_DIR
set -uo pipefail
build="$(cd "$1" && pwd)"
for tool in man groff; do
  command -v "$tool" >/dev/null ||
    { echo "check-manuals: $tool is needed (Debian packages man-db and groff-base)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
export LC_ALL=C HOME="$work"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "check-manuals: the install failed" >&2; exit 1; }

failures=0
fail() {
  echo "check-manuals: $*" >&2
  failures=$((failures + 1))
}

programs=(kervano)
[ -x "$prefix/bin/kervano-gui" ] && programs+=(kervano-gui)
guide="$prefix/share/kervano/doc/guide.md"

for program in "${programs[@]}"; do
  page="$prefix/share/man/man1/$program.1"
  if [ ! -f "$page" ]; then
    fail "$program.1 is not installed in share/man/man1"
    continue
  fi
  # Rendered as man shows it, and checked by groff with every warning on.
  MANWIDTH=80 man --warnings -l "$page" >"$work/$program.txt" 2>"$work/$program.man-warnings"
  [ -s "$work/$program.man-warnings" ] && fail "man warns about $program.1: $(cat "$work/$program.man-warnings")"
  [ -s "$work/$program.txt" ] || fail "man shows nothing of $program.1"
  groff -man -ww -z "$page" 2>"$work/$program.groff-warnings"
  [ -s "$work/$program.groff-warnings" ] && fail "groff warns about $program.1: $(cat "$work/$program.groff-warnings")"

  version="$("$prefix/bin/$program" --version)"
  version="${version##* }"
  head -n 1 "$page" | grep -qF "\"Kervano $version\"" || fail "$program.1 does not carry the version $version"

  # The last line of the help names the installed guide.
  last="$("$prefix/bin/$program" --help | tail -n 1)"
  case "$last" in
    "User's guide: $guide"*) ;;
    *) fail "$program --help does not end by naming $guide: $last" ;;
  esac
done

# Every step of the batch program has its entry in the manual page.
steps="$("$prefix/bin/kervano" --help | awk '/^Steps:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { exit }')"
[ -n "$steps" ] || fail "kervano --help lists no steps"
for step in $steps; do
  # A minus in a step name is written \- in the page, as man pages write a minus one can type.
  roff="$(printf '%s' "$step" | sed 's/-/\\\\-/g')"
  grep -Eq "^\.BI? \"?$roff( |\"|$)" "$prefix/share/man/man1/kervano.1" || fail "kervano.1 has no entry for the step $step"
  last="$("$prefix/bin/kervano" "$step" --help | tail -n 1)"
  case "$last" in
    "User's guide: $guide"*) ;;
    *) fail "kervano $step --help does not end by naming $guide: $last" ;;
  esac
done

# The guide, its pages and its screenshots, as the source tree has them.
docs="$(cd "$(dirname "$0")/../docs" && pwd)"
for file in "$docs"/guide.md "$docs"/guide/*.md "$docs"/screenshots/*.png; do
  installed="$prefix/share/kervano/doc/${file#"$docs"/}"
  cmp -s "$file" "$installed" || fail "${file#"$docs"/} is not installed as share/kervano/doc/${file#"$docs"/}"
done

if [ "$failures" -gt 0 ]; then
  echo "check-manuals: $failures problem(s)" >&2
  exit 1
fi
echo "check-manuals: ${programs[*]}: manual pages render without warnings; the guide is installed and named by every --help"
