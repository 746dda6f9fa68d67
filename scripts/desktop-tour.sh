#!/usr/bin/env bash
# The desktop tried as a new user would, under Xvfb, by keyboard and mouse: a TPS file whose ids
# carry the populations and families goes through File > Open with grouping rules, every menu,
# the three morphometry analyses and each of their pictures, a selected specimen, a failure's box,
# the half-sib analysis of uniform score 1 twice into one file (the Append or Replace question)
# and of the centroid size, the G matrix's settings and pictures, the Help windows, an export and
# a saved session, with a screenshot at every step.
#   scripts/desktop-tour.sh [BUILD] [WIDTHxHEIGHT] [OUTDIR]   (default build, 1600x1000, a new temporary folder)
#   scripts/desktop-tour.sh --docs [BUILD]   the README's and the guide's screenshots of the bundled
#                                            sample, at 1280 x 800, into docs/screenshots/
# Needs xvfb-run, xdotool and ImageMagick's import. The screenshots are to be looked at: whatever
# is cut off, overlapping or unreadable in them is a defect. The tour fails when a file it should
# have written is missing, or when the desktop's half-sib report of the centroid size is not the
# batch's.
set -euo pipefail
mode=tour
if [ "${1:-}" = "--inside-xvfb" ]; then
  inside=1
  mode="$2"
  shift 2
elif [ "${1:-}" = "--docs" ]; then
  mode=docs
  shift
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
if [ "$mode" = docs ]; then
  size=1280x800
  out="$here/docs/screenshots"  # the only pictures written into the source tree: the docs' own
else
  size="${2:-1600x1000}"
  out="${3:-$(mktemp -d -t kervano-tour.XXXXXX)}"
fi
width="${size%x*}"
height="${size#*x}"
build="$(cd "$build" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
if [ -n "${inside:-}" ]; then
  work="$4"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi

rules=(--population '^pop([0-9]+)' --family '_fam([0-9]+)_')
if [ -z "${inside:-}" ]; then
  # A TPS file as another program writes it: ids such as pop1_fam3_2 instead of Kervano keys.
  "$build/bin/kervano" open "$here/data/sample-points.txt" export-tps -o "$work/all.tps" >/dev/null
  sed -E 's/^ID=([0-9]+)\.([0-9]+)\.([0-9]+)$/ID=pop\1_fam\2_\3/' "$work/all.tps" > "$work/fish.tps"
  # The batch's reports of the same steps, in a folder of their own (rwa appends R.dat and
  # RefConf.dat to the current folder: never the source tree). The centroid size is the value
  # after the relative warp scores.
  mkdir -p "$work/batch"
  (cd "$work/batch" && "$build/bin/kervano" import "$work/fish.tps" -o imported.txt "${rules[@]}" >/dev/null 2>&1 &&
     "$build/bin/kervano" open imported.txt rwa -o r.txt --alpha 1 -q >/dev/null 2>&1)
  cols=$(awk '/^\[KERVANO - RWA ANALYSIS\]/{getline; n=gsub(/RWA /,"&"); print n; exit}' "$work/batch/r.txt")
  echo $((cols + 1)) > "$work/last-index"
  (cd "$work/batch" && "$build/bin/kervano" open imported.txt rwa -o r2.txt --alpha 1 -q dist -o d.txt -q \
     halfsib -o halfsib-cs.txt --index "$(cat "$work/last-index")" -q >/dev/null 2>&1)
  xvfb-run -a -s "-screen 0 ${width}x${height}x24" bash "$0" --inside-xvfb "$mode" "$build" "$size" "$out" "$work"
  ls "$out"
  exit 0
fi

set -euo pipefail
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"  # a new user's settings
mkdir -p "$HOME"
cd "$work"
shot() { sleep 0.7; import -window root "$out/$1.png"; }
# Without a window manager the keys go to the window that has the focus: the dialogs take it as
# they open; the main window is given it back once one has closed.
key() { xdotool key --delay 60 "$@"; sleep 0.4; }
type() { xdotool type --delay 20 "$1"; sleep 0.3; }
main=""
# The focus to the window on top: a dialog or box still open, else the main window.
back() {
  sleep 0.5
  [ -n "$main" ] || return 0
  local top
  top=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$main" | tail -1 || true)
  xdotool windowfocus --sync "${top:-$main}" 2>/dev/null || true
  sleep 0.3
}
# The main window, once it shows, at the size of the screen.
found() {
  main=$(xdotool search --onlyvisible --name "^Kervano$" | head -1)
  xdotool windowsize --sync "$main" "$width" "$height" || true
  xdotool windowmove --sync "$main" 0 0 || true
  back
}
# The save dialogs: the file name box has the focus; a name and Return.
save() { sleep 0.8; key ctrl+a; type "$work/$1"; key Return; sleep 0.8; back; }
# The next picture of the Plots tab (its Picture box has the focus).
picture() { key Down; sleep 0.5; shot "$1"; }

# The bundled sample as the README and the guide show it: relative warps at ALPHA 1 and their
# scores with family means and ellipses, the half sibs of the first relative warp and their
# heritabilities.
docs() {
  "$build/bin/kervano-gui" "$here/data/sample-points.txt" &
  gui=$!
  sleep 3
  found
  key ctrl+1; sleep 1
  key ctrl+r; type 1; key Return; save rwa.txt
  shot morphometry
  key alt+t; sleep 0.5
  key alt+n; key alt+o; key Down Down; key Return; sleep 0.5
  shot morphometry-plots
  key ctrl+2; sleep 1
  key ctrl+h; sleep 0.6; key ctrl+a; type 1; key Return; save halfsib.txt
  shot genetics
  key alt+t; sleep 0.5
  shot genetics-plots
  kill "$gui" 2>/dev/null || true
  wait "$gui" 2>/dev/null || true
}

tour() {
  "$build/bin/kervano-gui" "$work/fish.tps" &
  gui=$!
  sleep 3
  shot 01-import-dialog
  # The grouping rules: Tab from the format to the population and family boxes.
  key Tab; type '^pop([0-9]+)'
  key Tab; type '_fam([0-9]+)_'
  shot 02-import-rules
  key Return
  sleep 1
  found
  shot 03-imported

  # The menus, each opened from the keyboard.
  key alt+f; shot 04-menu-file
  key e; shot 05-menu-export
  key Escape Escape Escape; back
  key alt+a; shot 06-menu-analyses
  key Escape Escape; back
  key alt+c; shot 07-menu-commands
  key Escape Escape; back
  key alt+h; shot 08-menu-help
  key Escape Escape; back

  key ctrl+1; sleep 1            # Analyses > Morphometry
  key ctrl+d; shot 09-save-dialog; save dist.txt
  key ctrl+r; shot 10-alpha-dialog
  type 1; key Return; save rwa.txt
  shot 11-relative-warps
  key ctrl+u; save uniform.txt
  key ctrl+r; type 100; key Return; save rwa-100.txt
  shot 12-failure-box            # ALPHA 100: the box says why
  key Return; back

  key alt+t; sleep 0.5           # the Plots tab, each picture in turn
  key alt+p; key Home; sleep 0.5; shot 13-picture-relative-warp-scores
  picture 14-picture-uniform-scores
  picture 15-picture-grid
  picture 16-picture-superimposition
  picture 17-picture-centroid-size
  key alt+p; key Home; sleep 0.5
  key alt+s; sleep 0.5           # the Specimens tab: the table has the keyboard
  key Down Down Down Down Down Down; sleep 0.5
  shot 18-specimen
  key alt+t; sleep 0.5           # the Plots tab, the specimen marked
  # The mouse over the picture: hovering names a specimen.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH * 3 / 4)) $((Y + HEIGHT / 2)); sleep 0.5
  shot 19-plot-selected

  key ctrl+2; sleep 1            # Analyses > Genetics
  # Half sibs of uniform score 1 (the last shape analysis) twice into one file: the second asks
  # Append or Replace.
  key ctrl+h; sleep 0.6; shot 20-index-dialog
  key ctrl+a; type 1; key Return; save halfsib-u1.txt
  key ctrl+h; sleep 0.6; key ctrl+a; type 1; key Return
  sleep 0.8; key ctrl+a; type "$work/halfsib-u1.txt"; key Return; sleep 0.8
  shot 21-append-or-replace
  key Return; sleep 0.8; back    # Append
  key ctrl+g; sleep 0.6; shot 22-gmatrix-settings
  key Return; save gmatrix.txt
  shot 23-gmatrix-report
  key alt+t; sleep 0.5
  key alt+p; key Home; sleep 0.5; shot 24-picture-heritability
  picture 25-picture-leading-genetic-axis
  picture 26-picture-most-heritable-direction

  # Back to Morphometry for Dist&CS after the scores, then the half sibs of the centroid size.
  key ctrl+1; sleep 1
  key ctrl+r; type 1; key Return; save rwa-again.txt
  key ctrl+d; save dist-after-rwa.txt
  key ctrl+2; sleep 1
  key ctrl+h; sleep 0.6
  key ctrl+a; type "$(cat "$work/last-index")"; key Return
  save halfsib-cs.txt
  shot 27-halfsib-centroid-size

  key alt+f; key e; key c        # File > Export > Values as CSV
  save values.csv
  key ctrl+s; save session.kervano-session
  shot 28-exported-and-saved
  key alt+h; key a; sleep 0.6; shot 29-about
  key Return; back
  key alt+h; key p; sleep 0.6; shot 30-plugins
  key Escape; back
  key ctrl+o; sleep 1; shot 31-open-dialog
  key Escape; back
  key F1; sleep 1.5; shot 32-guide
  kill "$gui" 2>/dev/null || true
  wait "$gui" 2>/dev/null || true
  # What the tour wrote, each as the batch writes it.
  local missing=0
  for f in dist.txt rwa.txt uniform.txt halfsib-u1.txt gmatrix.txt rwa-again.txt dist-after-rwa.txt halfsib-cs.txt values.csv \
           session.kervano-session; do
    [ -s "$work/$f" ] || { echo "desktop-tour: $f was not written" >&2; missing=1; }
  done
  if ! cmp -s "$work/halfsib-cs.txt" "$work/batch/halfsib-cs.txt"; then
    echo "desktop-tour: the half-sib report of the centroid size is not the batch's" >&2
    missing=1
  fi
  return "$missing"
}
"$mode"
