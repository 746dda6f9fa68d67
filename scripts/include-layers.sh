#!/usr/bin/env bash
# The structure of the tree drawn from its includes: prints one line "FROM -> TO" for every pair
# of folders where a file of FROM includes a header of TO by its path, then the same arrows
# between the top-level parts (morphometry, plots, plugins, ...). Fails when the arrows of either
# run in a circle: every folder then sits above all it includes, and none includes back up.
#   include-layers.sh [--quiet]   (run from anywhere; reads the source tree it belongs to)
set -euo pipefail
cd "$(dirname "$0")/.."
quiet="${1:-}"

parts=()
for part in platform global morphometry genetics exchange plots plugins apps data tests bench fuzz; do
  [ -d "$part" ] && parts+=("$part")
done
pairs="$(find "${parts[@]}" \( -name '*.h' -o -name '*.cpp' \) -type f | sort |
  while IFS= read -r file; do
    from="$(dirname "$file")"
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file" |
      while IFS= read -r header; do
        to="$(dirname "$header")"
        [ "$to" != "$from" ] && echo "$from $to"
      done
  done | sort -u)"
top="$(echo "$pairs" | awk 'NF == 2 { split($1, a, "/"); split($2, b, "/"); if (a[1] != b[1]) print a[1], b[1] }' | sort -u)"

status=0
for level in folders parts; do
  arrows="$pairs"
  [ "$level" = parts ] && arrows="$top"
  if [ "$quiet" != "--quiet" ]; then
    echo "# arrows between $level"
    echo "$arrows" | awk 'NF == 2 { print $1 " -> " $2 }'
  fi
  if ! loop="$(echo "$arrows" | tsort 2>&1 >/dev/null)" || [ -n "$loop" ]; then
    echo "include-layers: the arrows between $level run in a circle:" >&2
    echo "$loop" | sed -e 's/^tsort: //' -e 's/^-: input contains a loop:/a circle through:/' >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "include-layers: no circle between folders or between parts"
exit "$status"
