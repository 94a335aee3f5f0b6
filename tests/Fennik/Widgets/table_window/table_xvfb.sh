#!/usr/bin/env bash
# Runs the table window program (first argument) in its own X server (Xvfb) and uses
# its table of 200 rows with real X input (xdotool): a click selects one row, two
# Ctrl-clicks add two more, the wheel scrolls by four rows a notch. The selection
# and the offset are read from the program's log; grabs check the selection colour,
# the stripes and the divider. Exits 77 (skipped) when no X server can start.
# VELMORA_SCREENSHOT_DIR=folder keeps the grabs as PNG files.
set -u
program=$1
. "$(dirname "$0")/../../../support/xvfb_session.sh" 1024x768x24
export VELMORA_TABLE_LOG="$work/table.log"
: >"$VELMORA_TABLE_LOG"

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n1)
[ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
at() { echo $((X + $1)) $((Y + $2)); }
grab() { import -window root "$work/$1.png"; [ -n "${VELMORA_SCREENSHOT_DIR:-}" ] && cp "$work/$1.png" "$VELMORA_SCREENSHOT_DIR/"; }
pixel() { convert "$work/$1.png" -crop "1x1+$((X + $2))+$((Y + $3))" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }
expect_line() {
    for _ in $(seq 50); do
        grep -qx "$1" "$VELMORA_TABLE_LOG" && return 0
        sleep 0.1
    done
    echo "the owner was not told: $1"
    failed=1
    return 1
}
failed=0

# The table sits at (20, 20) in the window, 400 x 320, rows of 20 pixels; the
# number column is right-justified in x 290-400, so its left part shows the row's
# background.
expect_line ready
sleep 0.5
row_y() { echo $((20 + $1 * 20 + 10)); }
xdotool mousemove $(at 100 "$(row_y 3)") click 1
expect_line "selection 3"
xdotool mousemove $(at 100 "$(row_y 5)") keydown ctrl click 1 keyup ctrl
expect_line "selection 3 5"
xdotool mousemove $(at 100 "$(row_y 7)") keydown ctrl click 1 keyup ctrl
expect_line "selection 3 5 7"
xdotool mousemove $(at 450 380)
sleep 0.4
grab selected
[ "$(pixel selected 300 "$(row_y 3)")" = "#3070C0" ] || { echo "row 3 does not show selected"; failed=1; }
[ "$(pixel selected 300 "$(row_y 4)")" = "#FFFFFF" ] || { echo "row 4 is not an even stripe"; failed=1; }
[ "$(pixel selected 300 "$(row_y 5)")" = "#E8ECF0" ] && { echo "row 5 does not show selected"; failed=1; }
[ "$(pixel selected 300 "$(row_y 1)")" = "#E8ECF0" ] || { echo "row 1 is not an odd stripe"; failed=1; }
[ "$(pixel selected 300 $((20 + 4 * 20 - 1)))" != "#3070C0" ] || { echo "no divider over row 3"; failed=1; }

# Two wheel notches down over the table: four rows each. The wheel goes to the
# widget under the mouse as the root last found it, so the pointer rests first.
xdotool mousemove $(at 200 200)
sleep 0.3
xdotool click 5
expect_line "offset 80"
xdotool click 5
expect_line "offset 160"
sleep 0.4
grab scrolled
# Row 8 is now at the top: odd stripe there, row 9 below it even.
[ "$(pixel scrolled 300 "$(row_y 0)")" = "#FFFFFF" ] || { echo "the stripes did not follow the scroll"; failed=1; }
xdotool click 4
expect_line "offset 80"

xdotool key q
expect_line quit
for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
wait "$program_pid"
status=$?
program_pid=
[ "$status" = 0 ] || { echo "program exit status $status"; failed=1; }
echo "--- table log"; cat "$VELMORA_TABLE_LOG"
if [ "$failed" != 0 ]; then
    echo "--- program"; cat "$work/program.log"
    exit 1
fi
echo "the table selected, toggled and scrolled as a person asked"
