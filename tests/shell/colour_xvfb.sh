#!/usr/bin/env bash
# The colour picker in the built program (first argument), used as a person would
# in its own X server with real X input (xdotool): a click in the shade area and a
# drag on the strip pick red, a stroke paints red; the options menu switches to the
# red-and-green view, a drag in the shade area and one down the strip pick green,
# a second stroke paints green; the slide handle slides the picker into the corner
# (the small swatch shows the colour) and back. Exits 77 (skipped) when no X server
# can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

start_program

# A point of the window, and a point of the picker: its root is 226 pixels square
# with its bottom-right corner 3 pixels beyond the window's.
px() { echo $((WIDTH - 223 + $1)) $((HEIGHT - 223 + $2)); }
click_at() {
    xdotool mousemove $(at "$1" "$2")
    sleep 0.3
    xdotool click 1
    sleep 0.8
}
drag_at() {
    xdotool mousemove $(at "$1" "$2") mousedown 1
    sleep 0.2
    for i in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $(at $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8)))
        sleep 0.05
    done
    sleep 0.2
    xdotool mouseup 1
    sleep 0.8
}
rest() {
    xdotool mousemove $(at 600 300)
    sleep 0.8
}
red() { echo $((16#${1:1:2})); }
green() { echo $((16#${1:3:2})); }
blue() { echo $((16#${1:5:2})); }
# The swatch's colour, in the middle of the open picker's large swatch.
swatch() { pixel "$1" $(px 72 32); }
# The first colour clearly stronger in one channel than in the other two.
dominant() {
    local r g b
    r=$(red "$1") g=$(green "$1") b=$(blue "$1")
    if [ "$r" -gt $((g + 100)) ] && [ "$r" -gt $((b + 100)) ]; then echo red
    elif [ "$g" -gt $((r + 100)) ] && [ "$g" -gt $((b + 100)) ]; then echo green
    elif [ "$b" -gt $((r + 100)) ] && [ "$b" -gt $((g + 100)) ]; then echo blue
    else echo none; fi
}

rest
grab start.png
keep start.png
start_swatch=$(swatch start.png)
echo "the picker opens with the swatch $start_swatch"
[ "$(dominant "$start_swatch")" = blue ] || fail "the picker does not show the start colour"
# View 1 (hue round the disc, saturation outward): red along the bottom row.
[ "$(dominant "$(pixel start.png $(px 40 221))")" = red ] || fail "the shade area is not drawn"

# Red: the far end of the bottom row (hue 0, full saturation), then the strip's
# middle (lightness one half).
click_at $(px 40 221)
drag_at $(px 208 110) $(px 208 143)
rest
grab red_picked.png
keep red_picked.png
picked=$(swatch red_picked.png)
echo "picked: $picked"
[ "$(dominant "$picked")" = red ] || fail "the picker did not pick red ($picked)"
stroke 200 300 600 300
rest
grab red_stroke.png
keep red_stroke.png
paint=$(pixel red_stroke.png 400 300)
echo "the stroke: $paint"
[ "$(dominant "$paint")" = red ] || fail "the stroke is not red ($paint)"

# The options menu opens above the button; its fourth item is the red-and-green view.
click_at $(px 39 17)
grab menu.png
keep menu.png
click_at $(px -111 -80)
rest
grab view3.png
keep view3.png
# In that view the strip runs from blue at the top to black.
top=$(pixel view3.png $(px 208 64))
echo "the strip's top in the red-and-green view: $top"
[ "$(dominant "$top")" = blue ] || fail "the view did not change to red and green ($top)"
# Green: dragged out along the bottom row to the far corner (no red, full green),
# then down the strip (no blue).
drag_at $(px 150 221) $(px 20 224)
drag_at $(px 208 150) $(px 208 240)
rest
grab green_picked.png
keep green_picked.png
picked=$(swatch green_picked.png)
echo "picked: $picked"
[ "$(dominant "$picked")" = green ] || fail "the picker did not pick green ($picked)"
stroke 200 400 600 400
rest
grab green_stroke.png
keep green_stroke.png
paint=$(pixel green_stroke.png 400 400)
echo "the second stroke: $paint"
[ "$(dominant "$paint")" = green ] || fail "the second stroke is not green ($paint)"
[ "$(dominant "$(pixel green_stroke.png 400 300)")" = red ] || fail "the first stroke changed"

# The handle slides the picker 130 pixels into the corner: the small swatch shows
# the colour where the large one was not; then back.
click_at $(px 17 17)
sleep 1.5
rest
grab slid.png
keep slid.png
small=$(pixel slid.png $(px 158 174))
echo "slid away: the small swatch $small"
[ "$(dominant "$small")" = green ] || fail "the small swatch does not show the colour ($small)"
[ "$(pixel slid.png $(px 208 143))" != "$(pixel green_stroke.png $(px 208 143))" ] || fail "the picker did not slide"
click_at $(px 147 147)
sleep 1.5
rest
grab back.png
keep back.png
[ "$(dominant "$(swatch back.png)")" = green ] || fail "the picker did not slide back"

# The painting is modified: the clean-up ends the program with its X server.
if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "picked red and green, painted with both, switched views and slid the picker"
