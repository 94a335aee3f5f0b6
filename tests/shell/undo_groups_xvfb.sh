#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with real X
# input (xdotool), as the painter of issue 121 did: a picture of three yellow bars
# opened with Ctrl+I; a new layer with a blue stroke; a new layer set to Multiply,
# moved up into a new group (isolated) and painted with three strokes over the bars;
# the first new layer merged down. Ctrl+Z must show the window as it was before the
# merge (the Multiply layer laid flat inside its group, and current again), and
# Ctrl+Shift+Z as after it. Then New Layer, and New Layer in Group, each undone and
# redone: the redone layer is the one made, not one whose paper covers the painting.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps
# the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

# The picture: white, with three yellow bars down it, 1024 x 768.
picture="$work/bars.png"
convert -size 1024x768 xc:white -fill '#e8d020' -draw "rectangle 150,0 270,767" \
    -draw "rectangle 450,0 570,767" -draw "rectangle 750,0 870,767" "$picture"

grab() {
    import -window "$window" "$work/$1"
    keep "$1"
}
# The layer stack's menu, then its item (0 New Layer, 1 New Group).
stack_menu() {
    local top
    top=$(pane_top "$1")
    click $((WIDTH - 18)) $((top + 14))
    click $((WIDTH - 105)) $((top + 42 + 21 * $2))
}
start_program

# Opens the information pane of the layer whose entry starts at the row of the first
# argument and clicks its command the second argument lower than the button.
info_row() {
    click $((WIDTH - 18)) $(($1 + 16))
    click $((WIDTH - 194)) $(($1 + 16 + $2))
}
# The painting where no pane lies over it.
canvas_area="600x420+180+100"
# Whether the grabs of the first two arguments show the same window, but for the
# menu bar's undo and redo arrows, which follow the history; the third names the
# step for the report.
same_window() {
    local n
    cp "$work/$1" "$work/same-a.png"
    cp "$work/$2" "$work/same-b.png"
    mogrify -fill black -draw "$(in_window_bar "$WIDTH" 19)" "$work/same-a.png" "$work/same-b.png"
    n=$(differing_grabs same-a.png same-b.png)
    echo "$3: $n pixels of the window differ"
    [ "$n" -lt 50 ] || fail "$3 does not give the window back as it was"
}
# Ctrl+Z, then Ctrl+Shift+Z: the window as in the grab of the first argument, then
# of the second (the grabs STEP-undone.png and STEP-redone.png, STEP the second's
# name); the third names the step.
undo_and_redo() {
    local step=${2%.png}
    xdotool key ctrl+z
    rest
    grab_settled "$step-undone.png" 20
    keep "$step-undone.png"
    same_window "$1" "$step-undone.png" "undo of $3"
    xdotool key ctrl+shift+z
    rest
    grab_settled "$step-redone.png" 20
    keep "$step-redone.png"
    same_window "$2" "$step-redone.png" "redo of $3"
}

xdotool key ctrl+i
file_dialog "$picture" || finish_program ""
wait_until 60 sh -c "xdotool getwindowname $window | grep -q '^bars'" || fail "Ctrl+I did not open the picture"
sleep 2
rest
grab_settled opened.png 20
keep opened.png

# A new layer with a blue stroke across the bars (the program takes the input in
# order: the stroke comes after the layer).
stack_menu opened.png 0
stroke 200 200 800 200
rest
grab_settled stroke1.png

# A second new layer, set to Multiply from its information pane's blend bar.
stack_menu stroke1.png 0
rest
grab_settled layer2.png
lt=$(($(pane_top layer2.png) + 32))
click $((WIDTH - 18)) $((lt + 16))
grab info2.png
click $((WIDTH - 100)) $((lt + 46))
click $((WIDTH - 140)) $((lt + 106))
grab multiply.png
n=$(differing_within info2.png multiply.png "110x20+$((WIDTH - 185))+$((lt + 36))")
[ "$n" -gt 30 ] || fail "the blend bar does not name the new mode"
xdotool key Escape
sleep 1

# A new group over it; the Multiply layer's information pane › Move Layer Up takes
# the layer into the group.
stack_menu layer2.png 1
rest
grab_settled group.png
lt=$(($(pane_top group.png) + 32))
# From the top: the group's header (28), its end (12), the Multiply layer (72).
info_row $((lt + 40)) 192

# Three strokes on the Multiply layer, which stays current, over the bars: laid
# flat, for the group is isolated and nothing else is in it.
stroke 200 330 800 330
stroke 200 400 800 400
stroke 200 470 800 470
rest
grab_settled before_merge.png 20
keep before_merge.png

# The first new layer's information pane › Merge Down: the canvas stays as it was.
# From the top: the header, the Multiply layer, the group's end, that layer.
lt=$(($(pane_top before_merge.png) + 32))
info_row $((lt + 112)) 232
rest
grab_settled merged.png 20
keep merged.png
n=$(differing_within before_merge.png merged.png "$canvas_area")
echo "Merge Down: $n canvas pixels changed"
[ "$n" -lt 50 ] || fail "Merge Down changed the canvas"

# Ctrl+Z: the window as before the merge, the Multiply layer current again;
# Ctrl+Shift+Z: as after it.
undo_and_redo before_merge.png merged.png "Merge Down"

# New Layer over the merged layer: undone and redone, the window as before and after.
stack_menu merged-redone.png 0
rest
grab_settled new_layer.png 20
keep new_layer.png
undo_and_redo merged-redone.png new_layer.png "New Layer"

# The group's information pane (its button at the header's left) › New Layer in
# Group: undone and redone the same way.
lt=$(($(pane_top new_layer.png) + 32))
click $((WIDTH - 138)) $((lt + 14))
click $((WIDTH - 287)) $((lt + 14 + 163))
rest
grab_settled in_group.png 20
keep in_group.png
[ "$(pane_top in_group.png)" -lt "$(pane_top new_layer.png)" ] || fail "New Layer in Group added no layer"
undo_and_redo new_layer.png in_group.png "New Layer in Group"

grep -i "runtime error\|AddressSanitizer" "$work/program.log" && fail "the program reported errors"
quit_program n
finish_program "Merge Down, New Layer and New Layer in Group undone and redone gave the window back"
