#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and uses the
# papers as a new user would, with real X input (xdotool): File > New shows the paper
# grid with a stroke on each paper; a paper is picked, the paper colour is dragged
# from the floating colour, a grain is picked in the grain picker, the relief dial is
# turned and inverted; the paper is saved (a file in $XDG_DATA_HOME/Velmora 2/Papers),
# the grid's next page shows it, and its menu deletes it again. Then Tools > Layer >
# Paper… opens the paper controls for the layer; a paper is picked and the right
# half of the bar applies it to the layer. Exits 77 (skipped) when no X server can
# start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
papers="$XDG_DATA_HOME/Velmora 2/Papers"

start_program
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || echo "window is $WIDTH x $HEIGHT; the places assume 1024 x 768"

click() {
    xdotool mousemove $(at "$1" "$2")
    sleep 0.2
    xdotool click "${3:-1}"
    sleep 0.8
}
drag() {
    xdotool mousemove $(at "$1" "$2")
    sleep 0.2
    xdotool mousedown 1
    sleep 0.4
    xdotool mousemove $(at "$3" "$4")
    sleep 0.3
    [ $# -ge 6 ] && { xdotool mousemove $(at "$5" "$6"); sleep 0.3; }
    xdotool mouseup 1
    sleep 0.8
}
grab() { import -window "$window" "$work/$1"; [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"; }
# Pixels that differ between two grabs inside a rectangle w h x y.
changed() {
    convert "$work/$1" -crop "$3x$4+$5+$6" +repage "$work/a.png"
    convert "$work/$2" -crop "$3x$4+$5+$6" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1
}
# Stroke pixels (blue well above red) inside a rectangle w h x y.
blue() {
    convert "$work/$1" -crop "$2x$3+$4+$5" +repage -fx '(b-r)>0.2?1:0' -format '%[fx:round(mean*w*h)]' info:
}

# The dialog's places in a 1024 x 768 window.
slot0="376 270"
slot3="376 380"
next_page="659 462"
save_paper="512 462"
colour="340 645"
grain="420 645"
relief_top="505 617"
relief_right="526 637"
relief_bottom="505 657"
invert="480 692"
ok_half="626 739"
cancel_half="397 739"
preview="390 80 317 483"

# File > New: six papers, each with its stroke, and the preview.
click 20 8
click 40 29
sleep 1.5
grab new.png
for n in 0 1 2 3 4 5; do
    x=$((317 + 130 * (n % 3)))
    y=$((229 + 108 * (n / 3)))
    strokes=$(blue new.png 120 82 $x $y)
    echo "slot $n: $strokes stroke pixels"
    [ "$strokes" -gt 100 ] || fail "slot $n shows no stroke"
done
[ "$(blue new.png $preview)" -gt 200 ] || fail "the preview shows no stroke"

# A paper from the grid: the preview takes its grain.
click $slot3
grab picked.png
n=$(changed new.png picked.png $preview)
echo "picking Rough Pastel changed $n preview pixels"
[ "$n" -gt 500 ] || fail "picking a paper did not change the preview"

# The paper colour: the press opens the floating colour and the drag picks a colour.
drag $colour 340 600 300 610
grab coloured.png
swatch=$(pixel coloured.png 340 645)
echo "paper colour swatch after the drag: $swatch"
[ "$swatch" != "$(pixel picked.png 340 645)" ] || fail "the colour swatch did not change"
n=$(changed picked.png coloured.png $preview)
echo "the colour changed $n preview pixels"
[ "$n" -gt 500 ] || fail "the paper colour did not reach the preview"

# The grain: the grain picker opens at the swatch; the weave is picked.
click $grain
grab grain_picker.png
click 660 690
grab grained.png
n=$(changed coloured.png grained.png 54 54 393 620)
echo "the weave changed $n pixels of the grain swatch"
[ "$n" -gt 300 ] || fail "the grain swatch did not show the chosen grain"
n=$(changed coloured.png grained.png $preview)
echo "the weave changed $n preview pixels"
[ "$n" -gt 500 ] || fail "the grain did not reach the preview"

# The relief dial turned to half, then inverted.
drag $relief_top $relief_right $relief_bottom
grab relief.png
n=$(changed grained.png relief.png 54 80 478 587)
echo "the relief dial changed $n of its own pixels"
[ "$n" -gt 100 ] || fail "the relief dial did not turn"
click $invert
grab inverted.png
n=$(changed relief.png inverted.png $preview)
echo "inverting the relief changed $n preview pixels"
[ "$n" -gt 200 ] || fail "the invert toggle did not reach the preview"

# Save Paper…: the save dialog, a name typed, the file in the user's papers.
click $save_paper
sleep 2
import -window root "$work/save_dialog.png"
xdotool key ctrl+a
xdotool type --delay 20 "$papers/Meadow.paper"
xdotool key Return
sleep 2
[ -s "$papers/Meadow.paper" ] || fail "the paper was not saved under \$XDG_DATA_HOME"
# Seven papers: the next page holds the new one.
click $next_page
grab page2.png
[ "$(blue page2.png 120 82 317 229)" -gt 100 ] || fail "the saved paper's slot shows no stroke"
# Its menu deletes it.
click $slot0 3
grab paper_menu.png
click 420 282
grab deleted.png
[ -e "$papers/Meadow.paper" ] && fail "Delete Paper left the file"
echo "papers left in the user folder: $(ls "$papers" | wc -l)"

# Cancel, then Tools > Layer > Paper… for the layer.
click $cancel_half
sleep 1
grab canvas_before.png
click 97 8
xdotool mousemove $(at 123 143)
sleep 0.8
import -window root "$work/layer_menu.png"
[ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/layer_menu.png" "$VELMORA_SCREENSHOTS/"
click 300 143
sleep 1
grab controls.png
[ "$(blue controls.png 390 80 317 385)" -gt 200 ] || fail "Tools > Layer > Paper… did not show the paper controls"
# Canvas Weave from the grid, a green paper colour, and OK: the layer takes it.
click 376 170
drag 340 549 340 520 300 515
grab controls_weave.png
click 626 643
sleep 1
xdotool mousemove $(at 600 8)
sleep 0.8
grab canvas_after.png
n=$(changed canvas_before.png canvas_after.png 300 200 400 250)
echo "applying the paper changed $n pixels of the painting"
[ "$n" -gt 5000 ] || fail "the layer did not take the paper"
centre=$(pixel canvas_after.png 550 350)
echo "the painting's middle after OK: $centre"

kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
[ "$failed" = 0 ] || { tail -20 "$work/program.log"; exit 1; }
echo "papers: ok"
