#!/usr/bin/env bash
# Runs the text entry program (first argument) in its own X server (Xvfb) and uses
# its two fields as a new user would, with real X input (xdotool): click into the
# first, type "Hé 12 ab", double-click "ab", Ctrl+C, click the second, Ctrl+V, then
# drag across part of the first. Return writes both fields' state to the log (the
# test hook); a grab shows the selection inverted. Exits 77 (skipped) when no X
# server can start. VELMORA_SCREENSHOT_DIR=folder keeps the grabs as PNG files.
set -u
program=$1
. "$(dirname "$0")/../../../support/xvfb_session.sh" 800x600x24

start_window_program VELMORA_EDIT_LOG
failed=0
# Return, then the state the program wrote: "field n caret anchor stops... | text".
commits=0
commit() {
    xdotool key Return
    commits=$((commits + 1))
    for _ in $(seq 50); do
        [ "$(grep -cx commit "$VELMORA_EDIT_LOG")" -ge "$commits" ] && break
        sleep 0.1
    done
    field1=$(grep '^field 1 ' "$VELMORA_EDIT_LOG" | tail -n1)
    field2=$(grep '^field 2 ' "$VELMORA_EDIT_LOG" | tail -n1)
}
text() { echo "${1#*| }"; }
selection() { echo "$1" | cut -d' ' -f3,4; }
# The window x of caret stop i of a field's line.
stop() { echo "$1" | cut -d'|' -f1 | cut -d' ' -f$(($2 + 5)); }
check() {
    [ "$2" = "$3" ] || { echo "$1: '$2', expected '$3'"; failed=1; }
}

sleep 0.5
xdotool mousemove $(at 60 40) click 1
sleep 0.3
# The server's keyboard map has no é and takes no change of it by xmodmap here:
# xdotool maps a spare key for an instant, and a client that reads the key after
# the map is back loses it. So é is typed until the field shows it (Return logs).
xdotool type --delay 60 'H'
for _ in $(seq 5); do
    xdotool key eacute
    sleep 0.2
    commit
    [ "$(text "$field1")" = "Hé" ] && break
done
xdotool type --delay 60 ' 12 ab'
sleep 0.3
commit
check "typed text" "$(text "$field1")" "Hé 12 ab"
check "caret after typing" "$(selection "$field1")" "8 8"

# Double-click "ab" (between the stops of a and b) and copy it.
a=$(stop "$field1" 6)
b=$(stop "$field1" 7)
xdotool mousemove $(at $(((a + b) / 2)) 40) click --repeat 2 --delay 80 1
sleep 0.3
commit
check "double click" "$(selection "$field1")" "8 6"
xdotool key ctrl+c
sleep 0.2

# Into the second field, and paste.
xdotool mousemove $(at 60 110) click 1
sleep 0.3
xdotool key ctrl+v
sleep 0.3
commit
check "pasted text" "$(text "$field2")" "ab"
check "caret after pasting" "$(selection "$field2")" "2 2"

# Drag across "é 1" in the first field: from stop 1 to stop 4.
sleep 0.5
from=$(stop "$field1" 1)
to=$(stop "$field1" 4)
xdotool mousemove $(at $((from + 1)) 40) mousedown 1
sleep 0.2
xdotool mousemove $(at $(((from + to) / 2)) 40)
sleep 0.2
xdotool mousemove $(at $((to + 1)) 40)
sleep 0.2
xdotool mouseup 1
sleep 0.3
commit
check "dragged selection" "$(selection "$field1")" "4 1"
check "first field after all" "$(text "$field1")" "Hé 12 ab"
check "second field after all" "$(text "$field2")" "ab"

# The grab: the selection is inverted (the white plate dark between the stops), the
# rest of the plate white, and the second field shows no caret.
sleep 0.2
import -window root "$work/text_edit.png"
[ -n "${VELMORA_SCREENSHOT_DIR:-}" ] && cp "$work/text_edit.png" "$VELMORA_SCREENSHOT_DIR/"
pixel() { convert "$work/text_edit.png" -crop "1x1+$((X + $1))+$((Y + $2))" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }
# The plate's top rows lie above the caret's span; the space after "é" is selected.
space=$((($(stop "$field1" 2) + $(stop "$field1" 3)) / 2))
check "selection background" "$(pixel $space 40)" "#000000"
check "plate outside the selection" "$(pixel 300 50)" "#FFFFFF"
check "plate above the span" "$(pixel $space 22)" "#FFFFFF"

# End puts the caret after "ab": the blinking 2-pixel caret (left of its stop)
# shows in one of a few grabs over a blink cycle.
xdotool key End
caret=$(($(stop "$field1" 8) - 1))
shown=
for i in $(seq 8); do
    import -window root "$work/text_edit.png"
    if [ "$(pixel "$caret" 40)" = "#000000" ]; then
        shown=1
        [ -n "${VELMORA_SCREENSHOT_DIR:-}" ] && cp "$work/text_edit.png" "$VELMORA_SCREENSHOT_DIR/text_edit_caret.png"
        break
    fi
    sleep 0.15
done
[ -n "$shown" ] || { echo "the caret never showed"; failed=1; }
check "right of the caret" "$(pixel $((caret + 2)) 40)" "#FFFFFF"

xdotool key Escape
finish_window_program "typing, double click, copy, paste and drag selection all reached the fields"
