#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) as a new user
# would, with real X input (xdotool), and follows the layer stack at the window's
# right edge: a stroke changes the layer's thumbnail; the pane menu adds layers and
# a group; a layer is hidden by its eye; the group closes and opens by its bar and
# is dragged to the bottom of the list; with a long list the scroll thumb shows and
# dragging it scrolls the list; the pane menu's Flatten Layers leaves one layer (the
# open menu kept as pane_menu.png). Each step is grabbed.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps
# the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home

start_program 60 1

# A press at the first point, moved in steps to the second, released.
rest() {
    xdotool mousemove $(at 600 8)
    sleep 0.5
}
grab() {
    rest
    import -window "$window" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
}
# The grey levels of the column through the pane's left margin, one row a line.
margin() {
    convert "$work/$1" -crop "1x${HEIGHT}+$((WIDTH - 150))+0" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,:]' '/^[0-9]/ { split($0, p, "gray\\("); print $2, p[2] + 0 }'
}
# The pane's top and bottom edges: the first dark row of that column and the last
# of the dark run below it.
pane_top() { margin "$1" | awk '$2 < 130 { print $1; exit }'; }
pane_bottom() { margin "$1" | awk '$2 < 130 { seen = 1; last = $1; next } seen { exit } END { print last }'; }
# The pane menu's commands: the button at the top band's right end, the items below it.
menu() {
    local top
    top=$(pane_top "$1")
    click $((WIDTH - 18)) $((top + 14))
    click $((WIDTH - 105)) $((top + 42 + 20 * $2))
}
# Entries of the list from its top: painted layers 72 high, group headers 28, ends 12.
list_top() { echo $(($(pane_top "$1") + 32)); }

grab start.png
top=$(pane_top start.png)
[ -n "$top" ] || fail "no layer stack at the right edge"
echo "layer stack from y $top to $(pane_bottom start.png)"
thumb="80x60+$((WIDTH - 119))+$((top + 38))"

# A stroke on the paper: the layer's thumbnail follows it.
drag 200 300 600 420
grab stroke.png
n=$(differing_within start.png stroke.png "$thumb")
echo "thumbnail after a stroke: $n pixels changed"
[ "$n" -gt 20 ] || fail "the thumbnail did not follow the stroke"

# New Layer twice from the pane menu: the pane grows upward by two entries.
menu stroke.png 0
grab one.png
menu one.png 0
grab added.png
grown=$(($(pane_top one.png) - $(pane_top added.png)))
echo "a third layer: the pane grew by $grown pixels, its bottom stayed at $(pane_bottom added.png)"
[ "$grown" = 72 ] || fail "the pane did not grow by one entry"
[ "$(pane_bottom one.png)" = "$(pane_bottom added.png)" ] || fail "the pane's bottom edge moved"
# The new top layer is current: its entry is highlighted in blue.
lt=$(list_top added.png)
[ "$(pixel added.png $((WIDTH - 140)) $((lt + 60)))" != "$(pixel added.png $((WIDTH - 140)) $((lt + 132)))" ] ||
    fail "the current layer is not highlighted"
# A stroke on it shows in its own thumbnail only.
drag 300 500 700 560
grab painted.png
n=$(differing_within added.png painted.png "80x60+$((WIDTH - 119))+$((lt + 6))")
m=$(differing_within added.png painted.png "80x60+$((WIDTH - 119))+$((lt + 6 + 144))")
echo "thumbnails after a stroke on the top layer: top $n, bottom $m pixels changed"
[ "$n" -gt 20 ] && [ "$m" -lt 5 ] || fail "the stroke did not show in the top layer's thumbnail alone"

# The top layer's eye hides it: the eye turns grey and struck out, the stroke goes.
click $((WIDTH - 134)) $((lt + 15))
grab hidden.png
n=$(differing_within painted.png hidden.png "20x14+$((WIDTH - 144))+$((lt + 8))")
c=$(differing_within painted.png hidden.png "400x60+300+500")
echo "hidden: eye $n pixels, canvas $c pixels changed"
[ "$n" -gt 20 ] || fail "the eye did not change"
[ "$c" -gt 500 ] || fail "the hidden layer's stroke still shows"

# New Group: a header and an end above the current layer.
menu hidden.png 1
grab group.png
lt=$(list_top group.png)
header="100x20+$((WIDTH - 140))+$((lt + 4))"
echo "group header at y $((lt + 3)): $(pixel group.png $((WIDTH - 90)) $((lt + 8)))"
# The bar closes the group: its indicator turns; once more opens it.
click $((WIDTH - 90)) $((lt + 14))
grab closed.png
n=$(differing_within group.png closed.png "12x12+$((WIDTH - 29))+$((lt + 8))")
echo "closed: indicator $n pixels changed"
[ "$n" -gt 10 ] || fail "the group's indicator did not turn"
click $((WIDTH - 90)) $((lt + 14))
grab opened.png
n=$(differing_within group.png opened.png "12x12+$((WIDTH - 29))+$((lt + 8))")
[ "$n" -lt 5 ] || fail "the group did not open again"

# Dragged down past the bottom layer: the group lands at the bottom of the list.
bottom=$(pane_bottom opened.png)
drag $((WIDTH - 90)) $((lt + 14)) $((WIDTH - 90)) $((bottom - 10))
grab dragged.png
lt=$(list_top dragged.png)
n=$(differing_within opened.png dragged.png "$header")
echo "after the drag: $n pixels changed where the header was"
[ "$n" -gt 200 ] || fail "the group did not leave the top of the list"
# The header's bar colour now sits near the list's bottom (three layers above it).
bar=$(pixel dragged.png $((WIDTH - 60)) $((lt + 3 * 72 + 8)))
echo "at the bottom: $bar (the bar was $(pixel opened.png $((WIDTH - 60)) $(($(list_top opened.png) + 8))))"
[ "$bar" = "$(pixel opened.png $((WIDTH - 60)) $(($(list_top opened.png) + 8)))" ] ||
    fail "the group is not at the bottom of the list"

# Four more layers make the list taller than its view: the scroll thumb shows, and
# dragging it down scrolls the list.
for _ in 1 2 3 4; do
    grab step.png
    menu step.png 0
done
grab long.png
top=$(pane_top long.png)
bottom=$(pane_bottom long.png)
echo "long list: pane from $top to $bottom"
track_x=$((WIDTH - 5))
[ "$(pixel long.png $track_x $((top + 45)))" != "$(pixel long.png $track_x $((bottom - 30)))" ] ||
    fail "no scroll thumb at the top of the track"
drag $track_x $((top + 45)) $track_x $((bottom - 20))
grab scrolled.png
n=$(differing_within long.png scrolled.png "140x$((bottom - top - 60))+$((WIDTH - 150))+$((top + 32))")
echo "after dragging the thumb: $n pixels of the list changed"
[ "$n" -gt 2000 ] || fail "the list did not scroll"

# The pane menu over the long list (New Layer, New Group, Flatten Layers, Show
# Current Layer), then its Flatten Layers: one layer is left, the pane as it started.
click $((WIDTH - 18)) $((top + 14))
import -window "$window" "$work/pane_menu.png"
keep pane_menu.png
n=$(differing_within scrolled.png pane_menu.png "140x110+$((WIDTH - 145))+$((top + 30))")
echo "the pane menu: $n pixels changed under the menu button"
[ "$n" -gt 1000 ] || fail "the pane menu did not open"
click $((WIDTH - 105)) $((top + 92))
one=$(($(pane_bottom start.png) - $(pane_top start.png)))
deadline=$((SECONDS + 30))
while :; do
    grab flat.png
    tall=$(($(pane_bottom flat.png) - $(pane_top flat.png)))
    [ "$tall" = "$one" ] || [ "$SECONDS" -ge "$deadline" ] && break
    sleep 0.3
done
echo "Flatten Layers: the pane from $top to $bottom, then $tall high (with one layer $one)"
[ "$tall" = "$one" ] || fail "Flatten Layers did not leave one layer"

grep -i "runtime error\|AddressSanitizer" "$work/program.log" && fail "the program reported errors"
exit $failed
