#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with real X
# input (xdotool): New Group from the layer stack's menu, then the group's
# information pane › New Layer in Group, a stroke on the new layer, and the group's
# pane › Hide Group: the stroke goes with the group, for the layer is inside it.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps
# the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

start_program 60 1

# The grey levels of the column through the layer stack's left margin, one row a
# line; the stack's top edge is the first dark row of it.
margin() {
    convert "$work/$1" -crop "1x${HEIGHT}+$((WIDTH - 150))+0" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,:]' '/^[0-9]/ { split($0, p, "gray\\("); print $2, p[2] + 0 }'
}
pane_top() { margin "$1" | awk '$2 < 130 { print $1; exit }'; }
moved_from() { [ "$(pane_top "$2")" != "$1" ] && [ -n "$(pane_top "$2")" ]; }
canvas_is() {
    local n
    n=$(differing_within "$1" "$2" "$band") || return 1
    if [ "$3" = same ]; then [ "$n" -lt 50 ]; else [ "$n" -gt 2000 ]; fi
}
band="540x160+240+180"

rest
grab_settled start.png || fail "no first grab"
keep start.png
top=$(pane_top start.png)
[ -n "$top" ] || { fail "no layer stack at the right edge"; finish_program ""; }

# ≡ › New Group: an empty group above the layer.
click $((WIDTH - 18)) $((top + 14))
click $((WIDTH - 105)) $((top + 62))
rest
grab_until group.png 20 moved_from "$top" group.png || fail "New Group did not add a group"
grab_settled group.png
keep group.png
top=$(pane_top group.png)
lt=$((top + 32))

# The group's information button › New Layer in Group.
click $((WIDTH - 138)) $((lt + 14))
grab_settled ginfo.png
keep ginfo.png
click $((WIDTH - 300)) $((lt + 179))
rest
grab_until added.png 20 moved_from "$top" added.png || fail "New Layer in Group did not add a layer"
grab_settled added.png
keep added.png
top=$(pane_top added.png)
lt=$((top + 32))

# A stroke on the new layer, which is current.
stroke 300 260 700 260
rest
grab_until stroke.png 20 canvas_is start.png stroke.png differs || fail "the stroke does not show"
keep stroke.png

# The group's pane › Hide Group: the stroke goes with it.
click $((WIDTH - 138)) $((lt + 14))
grab_settled ginfo2.png
keep ginfo2.png
click $((WIDTH - 300)) $((lt + 90))
rest
grab_until hidden.png 20 canvas_is start.png hidden.png same || fail "the hidden group's layer still shows"
keep hidden.png

grep -i "runtime error\|AddressSanitizer" "$work/program.log" && fail "the program reported errors"
quit_program n
finish_program "the new layer landed in the empty group and hid with it"
