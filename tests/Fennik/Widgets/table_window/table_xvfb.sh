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

start_window_program VELMORA_TABLE_LOG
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
screen_grab selected
[ "$(window_pixel selected 300 "$(row_y 3)")" = "#3070C0" ] || { echo "row 3 does not show selected"; failed=1; }
[ "$(window_pixel selected 300 "$(row_y 4)")" = "#FFFFFF" ] || { echo "row 4 is not an even stripe"; failed=1; }
[ "$(window_pixel selected 300 "$(row_y 5)")" = "#E8ECF0" ] && { echo "row 5 does not show selected"; failed=1; }
[ "$(window_pixel selected 300 "$(row_y 1)")" = "#E8ECF0" ] || { echo "row 1 is not an odd stripe"; failed=1; }
[ "$(window_pixel selected 300 $((20 + 4 * 20 - 1)))" != "#3070C0" ] || { echo "no divider over row 3"; failed=1; }

# Two wheel notches down over the table: four rows each. The wheel goes to the
# widget under the mouse as the root last found it, so the pointer rests first.
xdotool mousemove $(at 200 200)
sleep 0.3
xdotool click 5
expect_line "offset 80"
xdotool click 5
expect_line "offset 160"
sleep 0.4
screen_grab scrolled
# Row 8 is now at the top: odd stripe there, row 9 below it even.
[ "$(window_pixel scrolled 300 "$(row_y 0)")" = "#FFFFFF" ] || { echo "the stripes did not follow the scroll"; failed=1; }
xdotool click 4
expect_line "offset 80"

xdotool key q
expect_line quit
finish_window_program "the table selected, toggled and scrolled as a person asked"
