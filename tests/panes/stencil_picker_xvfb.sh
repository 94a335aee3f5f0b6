#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with real X
# input (xdotool): the tool box's stencil button opens the stencil picker in the
# middle of the window, showing the Rulers folder (made in the user's data folder)
# with the ruler entry; a drag of that entry onto the canvas hides the panes, lays a
# ruler under the pointer and follows it to where the button goes up; the painting
# view lists the ruler and its toggle hides it. Ctrl+Q, "n" and a new run: the ruler
# entry is in the recent view, which the picker now opens with; the shipped Shapes
# folder shows thumbnails. Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
start() {
    start_program
    xdotool windowfocus --sync "$window"
}
click() {
    xdotool mousemove $(at "$1" "$2")
    sleep 0.3
    xdotool click 1
    sleep 1
}
rest() {
    xdotool mousemove $(at 900 8)
    sleep 0.8
}
grab() {
    import -window "$window" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
}
# Pixels of the area w x h + x + y that differ between two grabs.
differing_in() {
    convert "$work/$1" -crop "$3x$4+$5+$6" +repage "$work/a.miff"
    convert "$work/$2" -crop "$3x$4+$5+$6" +repage "$work/b.miff"
    compare -metric AE -fuzz 2% "$work/a.miff" "$work/b.miff" null: 2>&1 | cut -d' ' -f1
}
# The colour of a pixel of a grab, as ImageMagick names it.
pixel() { convert "$work/$1" -format "%[pixel:p{$2,$3}]" info:; }

start
# The tool box hangs from the top edge at the left; its stencil button is the first
# group's.
stencil_x=130
stencil_y=38
rest
grab start.png
click "$stencil_x" "$stencil_y"
rest
grab picker.png
# The picker: 440 x 380, centred.
px=$(((WIDTH - 440) / 2))
py=$(((HEIGHT - 380) / 2))
n=$(differing_in start.png picker.png 440 380 "$px" "$py")
echo "the picker changed $n of the pixels where it shows"
[ "$n" -gt 50000 ] || fail "the stencil picker did not open"
[ -d "$XDG_DATA_HOME/Velmora 2/Resources/Stencils/Rulers" ] || fail "the Rulers folder was not made in the user's tree"

# The ruler entry: the first of the entries, dragged out to the canvas.
ex=$((px + 160 + 3 + 41))
ey=$((py + 34 + 4 + 40))
tx=$((px - 150))
ty=$((py + 250))
xdotool mousemove $(at "$ex" "$ey") mousedown 1
sleep 0.3
for i in $(seq 1 20); do
    xdotool mousemove $(at $((ex + (tx - ex) * i / 20)) $((ey + (ty - ey) * i / 20)))
    sleep 0.05
done
sleep 0.5
xdotool mouseup 1
sleep 1.5
rest
# The pin fades within 3.5 seconds.
sleep 3.5
grab dropped.png
# The picker is back; the ruler lies around the drop point, left of it.
n=$(differing_in start.png dropped.png 200 60 $((tx - 100)) $((ty - 30)))
echo "around the drop point: $n pixels changed"
[ "$n" -gt 3000 ] || fail "no ruler where the entry was dropped"
n=$(differing_in picker.png dropped.png 440 380 "$px" "$py")
echo "the picker after the drag: $n pixels differ"

# The painting view, then the ruler's toggle hides it.
click $((px + 12 + 66)) $((py + 34 + 12))
rest
grab painting.png
n=$(differing_in picker.png painting.png 254 120 $((px + 160)) $((py + 34)))
echo "the painting view: $n pixels differ from the Rulers folder's entries"
[ "$n" -gt 2000 ] || fail "the painting view shows no stencil"
click $((px + 160 + 3 + 49)) $((py + 34 + 4 + 82))
rest
grab hidden.png
n=$(differing_in painting.png hidden.png 200 60 $((tx - 100)) $((ty - 30)))
echo "after the toggle: $n pixels around the ruler changed"
[ "$n" -gt 3000 ] || fail "the toggle did not hide the ruler"

# Quit without saving and start again: the ruler is a recent stencil.
xdotool key --window "$window" ctrl+q
sleep 1
xdotool key n
ended "the first run" || fail "the first run ended with status $?"
start
rest
grab start2.png
click "$stencil_x" "$stencil_y"
rest
grab recent.png
# The recent view is selected: the same ruler entry as in the Rulers folder, but no
# information entry after it.
n=$(differing_in picker.png recent.png 82 92 $((px + 163)) $((py + 38)))
echo "the recent view's first entry differs from the ruler entry in $n pixels"
[ "$n" -lt 50 ] || fail "the recent view does not show the ruler entry"
n=$(differing_in picker.png recent.png 82 92 $((px + 245)) $((py + 38)))
echo "where the information entry was: $n pixels differ"
[ "$n" -gt 200 ] || fail "the recent view is the Rulers folder"
# The shipped Shapes folder (the third folder): thumbnails of its pictures.
click $((px + 12 + 66)) $((py + 90 + 50 + 12))
rest
grab shapes.png
n=$(differing_in recent.png shapes.png 254 200 $((px + 160)) $((py + 34)))
echo "the Shapes folder: $n pixels differ from the recent view"
[ "$n" -gt 5000 ] || fail "the Shapes folder shows no thumbnails"
xdotool key --window "$window" ctrl+q
sleep 1
xdotool key n
ended "the second run" || fail "the second run ended with status $?"

if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "picker opened, ruler dragged onto the canvas and hidden, recent after a new start"
