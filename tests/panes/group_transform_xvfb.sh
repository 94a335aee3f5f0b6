#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with real X
# input (xdotool), in one of two parts (second argument):
# group: two strokes on two layers of a group (New Group from the layer stack's menu,
# the painted layer moved up into it, a new layer in it), then the group's
# information pane › Transform…, a drag on the canvas (both strokes follow it while
# the button is held), OK with the pointer resting over the canvas: the oil brush's
# outline shows there and nowhere else; both strokes stay moved; undo puts both back
# and redo moves both again.
# painting: two strokes on two layers, then Edit › Transform Painting…: a drag moves
# both while the button is held, OK keeps both moved as one step that undo takes back
# and redo brings again; a second drag and Cancel (Escape) change nothing.
# Each step waits for what it shows, with a deadline. Exits 77 (skipped) when no X
# server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
part=${2:-group}
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home

start_program 60 1

# The grey levels of the column through the layer stack's left margin, one row a
# line; the stack's top edge is the first dark row of it.
margin() {
    convert "$work/$1" -crop "1x${HEIGHT}+$((WIDTH - 150))+0" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,:]' '/^[0-9]/ { split($0, p, "gray\\("); print $2, p[2] + 0 }'
}
pane_top() { margin "$1" | awk '$2 < 130 { print $1; exit }'; }
# A grab with the pointer resting on the menu bar (no brush outline), kept.
shot() {
    rest
    grab "$1"
    keep "$1"
}
# shot NAME until the region (WxH+X+Y) differs from the grab REF in more than MIN
# pixels (first form) or in fewer than MAX (second form), for up to 20 s.
until_region() {
    local n deadline=$((SECONDS + 20))
    while :; do
        shot "$3"
        n=$(differing_within "$2" "$3" "$4")
        if [ "$1" = differs ]; then [ "$n" -gt "$5" ] && return 0; else [ "$n" -lt "$5" ] && return 0; fi
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.3
    done
    echo "$3: $n pixels differ from $2 in $4"
    return 1
}
until_differs() { until_region differs "$@"; }
until_same() { until_region same "$@"; }
# shot NAME until the layer stack's top edge has left the row of the first argument.
until_stack_moves() {
    local now deadline=$((SECONDS + 20))
    while :; do
        shot "$2"
        now=$(pane_top "$2")
        [ -n "$now" ] && [ "$now" != "$1" ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}
# shot NAME until two grabs in a row are alike: the panes' transitions have ended.
settled() {
    local deadline=$((SECONDS + 20))
    shot "$1"
    while :; do
        cp "$work/$1" "$work/previous.png"
        sleep 0.3
        shot "$1"
        [ "$(differing_grabs previous.png "$1")" -lt 20 ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
    done
}
# Whether the window point X, Y of a grab shows the blue paint (blue well above red).
is_paint() {
    local c
    c=$(pixel "$1" "$2" "$3")
    [ -n "$c" ] || return 1
    [ $((16#${c:5:2})) -gt $((16#${c:1:2} + 60)) ]
}
# The canvas between the tool panes and the colour picker, clear of the panels.
canvas="600x520+200+150"
stack="150x300+$((WIDTH - 155))+250"

shot start.png
top=$(pane_top start.png)
[ -n "$top" ] || { fail "no layer stack at the right edge"; finish_program ""; }

# Stroke A on the first layer.
drag 300 250 700 330
until_differs start.png a.png "$canvas" 2000 || fail "the first stroke does not show"
if [ "$part" = group ]; then
    # New Group (the stack menu's second item): the group's header and end marker
    # stand above the layer.
    click $((WIDTH - 18)) $((top + 14))
    click $((WIDTH - 105)) $((top + 62))
    until_stack_moves "$top" group.png || fail "New Group did not add a group"
    top=$(pane_top group.png)
    lt=$((top + 32))
    # The layer's information pane (its entry under the header and the end marker)
    # › Move Layer Up: the layer goes into the group.
    click $((WIDTH - 18)) $((lt + 56))
    until_differs group.png info.png "200x300+$((WIDTH - 380))+$((lt + 40))" 5000 ||
        fail "the layer's information pane did not open"
    click $((WIDTH - 187)) $((lt + 249))
    until_same group.png up.png "200x300+$((WIDTH - 380))+$((lt + 40))" 300 ||
        fail "the layer's information pane did not close"
    until_differs group.png up.png "$stack" 50 || fail "Move Layer Up did not move the layer"
fi
# New Layer (the stack menu's first item) above it (in the group), and stroke B on it.
click $((WIDTH - 18)) $((top + 14))
click $((WIDTH - 105)) $((top + 42))
until_stack_moves "$top" added.png || fail "New Layer did not add a layer"
top=$(pane_top added.png)
lt=$((top + 32))
drag 300 450 700 530
until_differs added.png before.png "$canvas" 2000 || fail "the second stroke does not show"
settled before.png || fail "the window did not settle after the second stroke"
is_paint before.png 500 290 && is_paint before.png 500 490 || fail "the strokes are not where they were drawn"

# A drag of 60 right and 120 down in transform mode: while the button is held both
# strokes show moved; the button is released with the pointer at 560, 420.
drag_moves_both() {
    local live=0 deadline=$((SECONDS + 20))
    xdotool mousemove $(at 500 300) mousedown 1
    for i in $(seq 1 12); do
        xdotool mousemove $(at $((500 + 60 * i / 12)) $((300 + 120 * i / 12)))
        sleep 0.05
    done
    while [ "$SECONDS" -lt "$deadline" ]; do
        grab "$1"
        if is_paint "$1" 560 410 && is_paint "$1" 560 610 && ! is_paint "$1" 500 290; then
            live=1
            break
        fi
        sleep 0.3
    done
    keep "$1"
    xdotool mouseup 1
    [ "$live" = 1 ]
}
# After OK: both strokes moved, nothing left where they were.
moved_both() {
    local point
    for point in "560 410" "560 610"; do
        is_paint "$1" $point || { fail "after OK no paint at $point"; return 1; }
    done
    for point in "500 290" "500 490"; do
        is_paint "$1" $point && { fail "after OK paint left at $point"; return 1; }
    done
    return 0
}
# Undo (Ctrl+Z): both strokes back in one step; redo (Ctrl+Shift+Z): both moved again.
undo_and_redo() {
    xdotool key ctrl+z
    until_same before.png undone.png "$canvas" 200 || fail "undo did not put the strokes back"
    is_paint undone.png 500 290 && is_paint undone.png 500 490 || fail "after undo the strokes are not back"
    xdotool key ctrl+shift+z
    until_same ok.png redone.png "$canvas" 200 || fail "redo did not move the strokes again"
}
panel_area="400x36+$((WIDTH / 2 - 200))+$((HEIGHT - 58))"

if [ "$part" = painting ]; then
    # Edit › Transform Painting…: the panes give way to the transform panel.
    menu 56 90 162
    until_differs before.png panel.png "$panel_area" 3000 || fail "no transform panel along the bottom"
    drag_moves_both live.png || fail "the painting's strokes did not follow the drag"
    xdotool key Return
    until_differs panel.png ok.png "$stack" 2000 || fail "OK did not end transform mode"
    settled ok.png || fail "the window did not settle after OK"
    moved_both ok.png || finish_program ""
    undo_and_redo
    # Again, then Cancel (Escape): the painting is as it was (moved once).
    menu 56 90 162
    until_differs redone.png panel2.png "$panel_area" 3000 || fail "no transform panel the second time"
    xdotool mousemove $(at 560 420) mousedown 1
    for i in $(seq 1 12); do
        xdotool mousemove $(at $((560 - 10 * i)) $((420 + 5 * i)))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.5
    xdotool key Escape
    until_differs panel2.png cancelled.png "$stack" 2000 || fail "Cancel did not end transform mode"
    until_same redone.png cancelled.png "$canvas" 200 || fail "Cancel changed the painting"
    grep -i "runtime error\|AddressSanitizer" "$work/program.log" && fail "the program reported errors"
    finish_program "the painting moved as one, live, undid and redid as one step, and Cancel kept it"
    exit 0
fi

# The group's information button (at the left of its header) › Transform…: the
# panes give way to the transform panel along the bottom.
click $((WIDTH - 138)) $((lt + 14))
until_differs before.png ginfo.png "200x300+$((WIDTH - 380))+$((lt + 20))" 5000 ||
    fail "the group's information pane did not open"
click $((WIDTH - 309)) $((lt + 207))
until_differs before.png panel.png "$panel_area" 3000 || fail "no transform panel along the bottom"
drag_moves_both live.png || fail "the group's strokes did not follow the drag"

# OK (Return) with the pointer resting where the drag ended, over the canvas: the
# panes come back, and the oil brush's outline shows around the pointer and nowhere
# else (it was drawn where the pointer was when Transform… was chosen). Grabbed
# with the pointer still there, then with it on the menu bar: they differ only
# around the pointer.
xdotool key Return
outline_grab() {
    local n
    n=$(differing_within panel.png outline.png "$stack") || return 1
    [ "$n" -gt 2000 ]
}
grab_until outline.png 20 outline_grab || fail "OK did not end transform mode"
grab_settled outline.png || fail "the window did not settle after OK"
keep outline.png
settled ok.png || fail "the window did not settle with the pointer at rest"
around="200x200+460+320"
all=$(differing_within outline.png ok.png "$canvas")
near=$(differing_within outline.png ok.png "$around")
echo "the outline after OK: $near pixels around the pointer, $((all - near)) elsewhere on the canvas"
[ "$near" -gt 20 ] || fail "after OK no outline around the pointer"
[ $((all - near)) -lt 20 ] || fail "after OK an outline shows where the pointer is not"
moved_both ok.png || finish_program ""
n=$(differing_within before.png ok.png "$canvas")
echo "after OK: $n canvas pixels differ from before the transform"
[ "$n" -gt 5000 ] || { fail "the group did not move"; finish_program ""; }
undo_and_redo

grep -i "runtime error\|AddressSanitizer" "$work/program.log" && fail "the program reported errors"
finish_program "the group moved as one, live, undid and redid as one step, with no outline left behind"
