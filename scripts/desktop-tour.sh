#!/usr/bin/env bash
# The desktop tried as a new user would, under Xvfb, by keyboard and mouse: a TPS file whose ids
# carry the populations and families goes through File > Open with grouping rules, relative warps,
# a score picture with a specimen selected, the half-sib analysis of the centroid size and an
# export, with a screenshot at every step.
#   scripts/desktop-tour.sh [BUILD] [WIDTHxHEIGHT] [OUTDIR]   (default build, 1600x1000, a new temporary folder)
# Needs xvfb-run, xdotool and ImageMagick's import. The screenshots are to be looked at: whatever
# is cut off or unreadable in them is a defect.
set -euo pipefail
if [ "${1:-}" = "--inside-xvfb" ]; then
  inside=1
  shift
fi
build="${1:-build}"
size="${2:-1600x1000}"
out="${3:-$(mktemp -d -t kervano-tour.XXXXXX)}"
width="${size%x*}"
height="${size#*x}"
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$build" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
if [ -n "${inside:-}" ]; then
  work="$4"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi

if [ -z "${inside:-}" ]; then
# A TPS file as another program writes it: ids such as pop1_fam3_2 instead of Kervano keys.
"$build/bin/kervano" open "$here/data/sample-points.txt" export-tps -o "$work/all.tps" >/dev/null
sed -E 's/^ID=([0-9]+)\.([0-9]+)\.([0-9]+)$/ID=pop\1_fam\2_\3/' "$work/all.tps" > "$work/fish.tps"
# The last value of the phenotype data once centroid sizes follow the relative warp scores.
# rwa appends R.dat and RefConf.dat to the current folder: the private one, never the source tree.
(cd "$work" && "$build/bin/kervano" open "$here/data/sample-points.txt" rwa -o "$work/r.txt" --alpha 1 -q >/dev/null 2>&1)
cols=$(awk '/^\[KERVANO - RWA ANALYSIS\]/{getline; n=gsub(/RWA /,"&"); print n; exit}' "$work/r.txt")
echo $((cols + 1)) > "$work/last-index"
xvfb-run -a -s "-screen 0 ${width}x${height}x24" bash "$0" --inside-xvfb "$build" "$size" "$out" "$work"
ls "$out"
exit 0
fi

inner() {
  set -euo pipefail
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config"  # a new user's settings
  mkdir -p "$HOME"
  shot() { sleep 0.6; import -window root "$out/$1.png"; }
  # Without a window manager the keys go to the window that has the focus: the dialogs take it as
  # they open; the main window is given it once the import dialog has closed.
  key() { xdotool key --delay 60 "$@"; sleep 0.4; }
  type() { xdotool type --delay 20 "$1"; sleep 0.3; }
  # The save dialogs: the file name box has the focus; a name and Return.
  main=""
  # The main window takes the focus back once a dialog has closed.
  back() { [ -z "$main" ] || xdotool windowfocus --sync "$main" 2>/dev/null || true; sleep 0.3; }
  save() { sleep 0.8; key ctrl+a; type "$work/$1"; key Return; sleep 0.8; back; }

  cd "$work"
  "$build/bin/kervano-gui" "$work/fish.tps" &
  gui=$!
  sleep 3
  # The grouping rules: Tab from the format to the population and family boxes.
  key Tab; type '^pop([0-9]+)'
  key Tab; type '_fam([0-9]+)_'
  shot 01-import-rules
  key Return
  sleep 1
  main=$(xdotool search --onlyvisible --name "^Kervano$" | head -1)
  xdotool windowsize --sync "$main" "$width" "$height" || true
  xdotool windowmove --sync "$main" 0 0 || true
  xdotool windowfocus --sync "$main" || true
  shot 02-imported
  key ctrl+1                     # Analyses > Morphometry
  sleep 1
  key ctrl+r; type 1; key Return # relative warps, ALPHA 1
  save rwa.txt
  shot 03-relative-warps
  key alt+c; sleep 0.5           # the Specimens tab
  key Down Down Down Down Down Down; sleep 0.5  # the table has the keyboard: the sixth specimen
  shot 04-specimen
  key alt+t; sleep 0.5           # the Plots tab, the specimen marked
  # The mouse over the picture: hovering names a specimen, the wheel zooms.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH * 3 / 4)) $((Y + HEIGHT / 2)); sleep 0.3
  shot 05-plot-selected
  key ctrl+d; save dist.txt      # distances and centroid size
  key ctrl+2; sleep 1            # Analyses > Genetics
  key ctrl+h; sleep 0.6          # half sibs: the last value is the centroid size
  key ctrl+a; type "$(cat "$work/last-index" 2>/dev/null || echo 21)"; key Return
  save halfsib-cs.txt
  shot 06-halfsib-centroid-size
  key alt+f; key e; key c        # File > Export > Values as CSV
  save values.csv
  shot 07-exported
  kill "$gui" 2>/dev/null || true
  wait "$gui" 2>/dev/null || true
  # What the tour wrote, each as the batch writes it.
  local missing=0
  for f in rwa.txt dist.txt halfsib-cs.txt values.csv; do
    [ -s "$work/$f" ] || { echo "desktop-tour: $f was not written" >&2; missing=1; }
  done
  return "$missing"
}
inner
