#!/usr/bin/env bash
# Runs the examples of the user's guide with the programs of a build and checks that every output
# the guide shows is the one the programs print: check-guide.sh BUILD_DIR [--update].
#
# A page marks its examples with a comment line just before a fenced block:
#   <!-- guide-check: file NAME -->  the block is a data file, written to NAME with CR LF line ends
#   <!-- guide-check: run -->        the block is shell commands, run in the page's folder
#   <!-- guide-check: output -->     the block is what the run before it prints, standard output
#                                    and standard error together, TABs shown as a terminal shows
#                                    them (stops every 8 columns), trailing blanks left out
# Each page runs in a fresh folder, its blocks in order; a cd in one run carries on to the next.
# The guide writes paths as the Debian package installs them: /usr/share/kervano/ in a command
# means this build's share/kervano/, and this build's folder is shown as /usr in an output.
# With --update the output blocks of the pages are rewritten from what the programs print.
#
# It also keeps the guide's promise that the same input gives the same bytes: the demo is run
# twice and its reports compared byte for byte.
set -uo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ] || { [ $# -eq 2 ] && [ "$2" != "--update" ]; }; then
  echo "usage: check-guide.sh BUILD_DIR [--update]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
update="${2:-}"
docs="$(cd "$(dirname "$0")/../docs" && pwd)"
[ -x "$build/bin/kervano" ] || { echo "check-guide: no $build/bin/kervano" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export PATH="$build/bin:$build/data:$PATH" LC_ALL=C LANG=C HOME="$work/home"
unset LC_NUMERIC LANGUAGE

failures=0
compared=0
fail() {
  echo "check-guide: $*" >&2
  failures=$((failures + 1))
}

# The build's folder as a sed pattern.
build_pattern="$(printf '%s' "$build" | sed 's/[][\.*^$|/]/\\&/g')"

# What a terminal shows of an output: no CR, TABs expanded, no trailing blanks, no blank lines
# at the end, this build's folder as /usr.
normalise() {
  tr -d '\r' | expand -t 8 | sed -e 's/[[:space:]]*$//' -e "s/$build_pattern/\/usr/g" |
    awk '{ lines[NR] = $0 } $0 != "" { last = NR } END { for (i = 1; i <= last; i++) print lines[i] }'
}

# Splits a page into its marked blocks: BLOCKS/NNN.kind, .arg, .text, .first and .last (the line
# numbers of the opening and closing fences).
parse() {
  local page="$1" blocks="$2"
  local lineno=0 fence=0 kind="" arg="" b="" marker_line=0
  local marker='^<!-- guide-check: (file|run|output)( ([^ ]+))? -->$'
  mkdir -p "$blocks"
  local n=0
  while IFS= read -r line || [ -n "$line" ]; do
    lineno=$((lineno + 1))
    if [ "$fence" -ne 0 ]; then
      if [[ "$line" == '```'* ]]; then
        [ "$fence" -eq 1 ] && echo "$lineno" >"$b.last"
        fence=0
      elif [ "$fence" -eq 1 ]; then
        printf '%s\n' "$line" >>"$b.text"
      fi
      continue
    fi
    if [[ "$line" =~ $marker ]]; then
      [ -n "$kind" ] && fail "$page:$marker_line: a marker without its block"
      kind="${BASH_REMATCH[1]}"
      arg="${BASH_REMATCH[3]}"
      marker_line=$lineno
      continue
    fi
    if [[ "$line" == '<!-- guide-check'* ]]; then
      fail "$page:$lineno: a marker the checker does not know: $line"
      continue
    fi
    if [[ "$line" == '```'* ]]; then
      if [ -n "$kind" ]; then
        n=$((n + 1))
        b="$(printf '%s/%03d' "$blocks" "$n")"
        echo "$kind" >"$b.kind"
        printf '%s\n' "$arg" >"$b.arg"
        : >"$b.text"
        echo "$lineno" >"$b.first"
        fence=1
        kind=""
      else
        fence=2
      fi
      continue
    fi
    if [ -n "$kind" ] && [ -n "$line" ]; then
      fail "$page:$marker_line: the marker is not followed by a fenced block"
      kind=""
    fi
  done <"$page"
  [ "$fence" -eq 0 ] || fail "$page: a fenced block is not closed"
  [ -z "$kind" ] || fail "$page:$marker_line: a marker without its block"
}

# Rewrites the output blocks of a page from the files BLOCKS/NNN.actual.
rewrite() {
  local page="$1" blocks="$2" new="$2/page.new"
  local -A replacement=()
  local f
  for f in "$blocks"/*.kind; do
    [ -e "$f" ] || continue
    local b="${f%.kind}"
    [ "$(cat "$b.kind")" = "output" ] && [ -e "$b.actual" ] && replacement[$(cat "$b.first")]="$b"
  done
  local lineno=0 skip_to=0
  : >"$new"
  while IFS= read -r line || [ -n "$line" ]; do
    lineno=$((lineno + 1))
    if [ "$lineno" -lt "$skip_to" ]; then continue; fi
    printf '%s\n' "$line" >>"$new"
    if [ -n "${replacement[$lineno]:-}" ]; then
      cat "${replacement[$lineno]}.actual" >>"$new"
      skip_to="$(cat "${replacement[$lineno]}.last")"
    fi
  done <"$page"
  cmp -s "$new" "$page" || { cp "$new" "$page" && echo "check-guide: updated ${page#"$docs"/}"; }
}

check_page() {
  local page="$1" name="${1#"$docs"/}"
  local blocks="$work/blocks/${name//\//_}" folder="$work/pages/${name//\//_}"
  mkdir -p "$folder"
  parse "$page" "$blocks"
  local cwd="$folder" last="" b
  for b in "$blocks"/*.kind; do
    [ -e "$b" ] || continue
    b="${b%.kind}"
    local kind arg first
    kind="$(cat "$b.kind")"
    arg="$(cat "$b.arg")"
    first="$(cat "$b.first")"
    case "$kind" in
      file)
        [ -n "$arg" ] || { fail "$name:$first: a file block needs a name"; continue; }
        sed 's/$/\r/' "$b.text" >"$cwd/$arg"
        ;;
      run)
        {
          echo "cd '$cwd' || exit 99"
          sed 's|/usr/share/kervano/|'"$build"'/share/kervano/|g' "$b.text"
          echo "pwd >'$b.cwd'"
        } >"$b.sh"
        (cd "$cwd" && bash "$b.sh" >"$b.out" 2>&1 </dev/null)
        [ -s "$b.cwd" ] && cwd="$(cat "$b.cwd")"
        last="$b.out"
        ;;
      output)
        if [ -z "$last" ]; then
          fail "$name:$first: an output block without a run before it"
          continue
        fi
        normalise <"$last" >"$b.actual"
        normalise <"$b.text" >"$b.shown"
        compared=$((compared + 1))
        if ! cmp -s "$b.actual" "$b.shown"; then
          if [ "$update" = "--update" ]; then
            echo "check-guide: $name:$first: output updated"
          else
            fail "$name:$first: the output shown is not what the programs print (- shown, + printed):"
            diff -u "$b.shown" "$b.actual" | tail -n +3 >&2
          fi
        fi
        last=""
        ;;
    esac
  done
  [ "$update" = "--update" ] && rewrite "$page" "$blocks"
}

pages=("$docs/guide.md")
for page in "$docs"/guide/*.md; do pages+=("$page"); done
for page in "${pages[@]}"; do check_page "$page"; done

# The tutorial must show outputs, or there is nothing to check.
grep -q '^<!-- guide-check: output -->$' "$docs/guide/tutorial.md" || fail "guide/tutorial.md shows no checked output"

# Same input, same bytes.
for run in a b; do
  mkdir -p "$work/repro/$run"
  (cd "$work/repro/$run" && kervano demo reports >demo.log 2>&1) || fail "kervano demo failed (run $run)"
done
diff -r "$work/repro/a" "$work/repro/b" >&2 || fail "two runs of the demo wrote different bytes"

if [ "$failures" -gt 0 ]; then
  echo "check-guide: $failures problem(s) in the guide's examples" >&2
  exit 1
fi
echo "check-guide: $compared outputs of ${#pages[@]} pages are what the programs print; the demo wrote the same bytes twice"
