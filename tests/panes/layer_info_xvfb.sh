#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with real X
# input (xdotool): opens the layer's information from its entry in the layer stack,
# renames the layer, drags its opacity and changes its blend mode; then starts
# transform mode, moves and turns the layer on the canvas, undoes once and cancels
# (the layer is back in place), and again with OK (the layer stays moved). Each
# step is grabbed.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps
# the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home

start_program 60 1

grab() {
    sleep 0.5
    import -window "$window" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
}
margin() {
    convert "$work/$1" -crop "1x${HEIGHT}+$((WIDTH - 150))+0" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,:]' '/^[0-9]/ { split($0, p, "gray\\("); print $2, p[2] + 0 }'
}
pane_top() { margin "$1" | awk '$2 < 130 { print $1; exit }'; }

grab start.png
top=$(pane_top start.png)
[ -n "$top" ] || fail "no layer stack at the right edge"
lt=$((top + 32))
echo "layer stack from y $top"
# A stroke to transform later.
drag 300 300 700 420
grab stroke.png

# The layer's information button at its entry's right end.
info=$((WIDTH - 18))
click $info $((lt + 16))
grab info.png
# The pane hangs left of the button, its opacity bar level with it.
n=$(differing_within stroke.png info.png "200x300+$((WIDTH - 245))+$((lt - 60))")
echo "information pane: $n pixels changed"
[ "$n" -gt 5000 ] || fail "the information pane did not open"
# Clear Layer (the second row) is enabled on the current layer: dark text.
dark=$(convert "$work/info.png" -crop "110x14+$((WIDTH - 234))+$((lt + 115))" +repage -colorspace Gray \
    -format '%[fx:int(minima*255)]' info:)
echo "Clear Layer's darkest pixel: $dark"
[ "$dark" -lt 90 ] || fail "Clear Layer looks disabled"

# The name field shows the selected placeholder: light letters on the dark
# selection, not a black box.
light=$(convert "$work/info.png" -crop "56x12+$((WIDTH - 178))+$((lt - 24))" +repage -colorspace Gray \
    -format '%[fx:int(maxima*255)]' info:)
echo "name field's lightest pixel in the selection: $light"
[ "$light" -gt 160 ] || fail "the name field shows no letters"

# A new name, typed over the selected one, and Return: the entry shows it.
xdotool type --delay 80 "Sky"
xdotool key Return
sleep 1
grab renamed.png
n=$(differing_within stroke.png renamed.png "120x20+$((WIDTH - 140))+$((lt + 40))")
echo "renamed: the entry's name changed in $n pixels"
[ "$n" -gt 30 ] || fail "the entry does not show the new name"

# Opened again, the field holds the name; the opacity bar dragged to the left:
# the canvas shows the stroke fainter.
click $info $((lt + 16))
grab info2.png
n=$(differing_within info.png info2.png "150x24+$((WIDTH - 200))+$((lt - 58))")
echo "name field: $n pixels differ from the first opening"
[ "$n" -gt 30 ] || fail "the name field does not show the new name"
drag $((WIDTH - 100)) $((lt + 16)) $((WIDTH - 130)) $((lt + 16))
grab opacity.png
n=$(differing_within renamed.png opacity.png "400x120+300+300")
echo "opacity dragged: $n canvas pixels changed"
[ "$n" -gt 500 ] || fail "the opacity drag did not change the layer"

# The blend bar opens the blend modes; the second (Darken) chosen: the bar names it.
click $((WIDTH - 100)) $((lt + 46))
grab blendmenu.png
click $((WIDTH - 100)) $((lt + 86))
grab blended.png
n=$(differing_within opacity.png blended.png "110x20+$((WIDTH - 185))+$((lt + 36))")
echo "blend mode: the bar's text changed in $n pixels"
[ "$n" -gt 30 ] || fail "the blend mode did not change"
xdotool key Escape
sleep 1
grab before.png

# Transform… from the information pane, then a drag on the canvas moves the layer
# and, with the rotate tool (R), a drag around turns it.
click $info $((lt + 16))
click $((WIDTH - 196)) $((lt + 297))
grab transform.png
# The panel along the bottom: its frame found along its middle row, the tool icons
# at its left end and the menu button's dots at its right end in dark ink.
row=$((HEIGHT - 42))
edges=$(convert "$work/transform.png" -crop "${WIDTH}x1+0+$row" +repage -colorspace Gray -depth 8 txt:- |
    awk -F'[,:]' '/^[0-9]/ { split($0, p, "gray\\("); if (p[2] + 0 < 140) { if (l == "") l = $1; r = $1 } }
        END { print l, r }')
read -r left right <<<"$edges"
dark() {
    convert "$work/transform.png" -crop "$1" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,:]' '/^[0-9]/ { split($0, p, "gray\\("); n += (p[2] + 0 < 90) } END { print n + 0 }'
}
if [ -n "$left" ] && [ -n "$right" ]; then
    icons=$(dark "96x28+$((left + 16))+$((HEIGHT - 59))")
    menu=$(dark "28x28+$((right - 36))+$((HEIGHT - 56))")
    echo "transform panel from x $left to $right: $icons dark icon pixels, $menu dark menu pixels"
    [ "$icons" -gt 150 ] || fail "the transform panel's tool icons do not show"
    [ "$menu" -gt 15 ] || fail "the transform panel's menu button does not show"
else
    fail "no transform panel along the bottom"
fi
drag 500 360 500 560
grab moved.png
n=$(differing_within transform.png moved.png "400x300+300+300")
echo "moved in transform mode: $n canvas pixels changed"
[ "$n" -gt 500 ] || fail "the layer did not move"
xdotool key r
sleep 0.5
drag 700 200 800 400
grab turned.png
n=$(differing_within moved.png turned.png "600x500+200+200")
echo "turned: $n canvas pixels changed"
[ "$n" -gt 500 ] || fail "the layer did not turn"
# Undo once: back to the moved layer.
xdotool key ctrl+z
sleep 1
grab undone.png
n=$(differing_within moved.png undone.png "600x500+200+200")
echo "after undo: $n canvas pixels differ from the moved layer"
[ "$n" -lt 200 ] || fail "undo did not go back to the moved layer"
# Cancel (Escape): the layer is back in place. The brush outline comes back where the
# pointer is, so the grab is made with the pointer on the menu bar.
xdotool key Escape
sleep 1.5
rest
grab cancelled.png
n=$(differing_within before.png cancelled.png "600x400+250+250")
echo "after Cancel: $n canvas pixels differ from before"
[ "$n" -lt 200 ] || fail "Cancel did not put the layer back"

# Again, and OK (Return): the layer stays moved.
click $info $((lt + 16))
click $((WIDTH - 196)) $((lt + 297))
drag 500 360 500 560
xdotool key Return
sleep 1.5
grab kept.png
n=$(differing_within before.png kept.png "600x400+250+250")
echo "after OK: $n canvas pixels differ from before"
[ "$n" -gt 500 ] || fail "OK did not keep the moved layer"

grep -i "runtime error\|AddressSanitizer" "$work/program.log" && fail "the program reported errors"
[ "$failed" = 0 ] || tail -20 "$work/program.log"
exit $failed
