#!/usr/bin/env bash
# Runs the controls window program (first argument) in its own X server (Xvfb) and
# uses its controls with real X input (xdotool): the image button cross-fades to
# its hover look under the pointer, a click on the check box asks the pane, which
# ticks it, a click on the toggle flips its text and reports 1, and a drag of the
# slider's knob moves it and reports each step. The grabs are checked and kept with
# VELMORA_SCREENSHOT_DIR=folder. Exits 77 (skipped) when no X server can start.
set -u
program=$1
. "$(dirname "$0")/../../support/xvfb_session.sh" 1024x768x24

start_window_program VELMORA_PANE_LOG
blue() { local c; c=$(window_pixel "$1" "$2" "$3"); echo $((16#${c:5:2})); }
# A checksum of a window area of a grab: width height x y.
area() { convert "$work/$1.png" -crop "$2x$3+$((X + $4))+$((Y + $5))" -depth 8 rgb:- | md5sum | cut -c1-32; }
failed=0

# In the window: the pane at (40, 120); the image button at (330, 136), 60 x 28;
# the toggle at (440, 136), its switch 44 x 28 at (440, 154); the check box's tick
# at (330, 198), 14 x 14; the slider's knob at the track's left end near (304, 255).
xdotool mousemove $(at 700 60)
expect_line shown
sleep 0.4
screen_grab shown

# Hover: the image button cross-fades to its blue look.
idle=$(blue shown 345 141)
xdotool mousemove $(at 360 150)
expect_line "control FF00102B 4120"
sleep 0.5
screen_grab hover
lit=$(blue hover 345 141)
[ "$lit" -gt $((idle + 60)) ] || { echo "hover did not cross-fade the button ($idle -> $lit)"; failed=1; }

# The check box: a click asks the pane, which ticks it.
xdotool mousemove $(at 337 205) click 1
expect_line "control FF001026 4100"
expect_line "checked 1"
sleep 0.3
screen_grab ticked
[ "$(area shown 14 14 330 198)" != "$(area ticked 14 14 330 198)" ] || { echo "the tick did not show"; failed=1; }

# The toggle: a click shows its other text and reports 1.
xdotool mousemove $(at 462 168) click 1
expect_line "value 4160 1.00"
sleep 0.3
screen_grab toggled
[ "$(area ticked 44 28 440 154)" != "$(area toggled 44 28 440 154)" ] || { echo "the toggle's text did not change"; failed=1; }

# The slider: find the knob's row, then drag it 120 pixels right.
xdotool mousemove $(at 314 260) mousedown 1
for step in $(seq 1 12); do
    xdotool mousemove $(at $((314 + step * 10)) 260)
    sleep 0.05
done
xdotool mouseup 1
sleep 0.4
screen_grab dragged
moves=$(grep -c '^value 4110 ' "$VELMORA_PANE_LOG")
[ "$moves" -ge 2 ] || { echo "the drag reported $moves values"; failed=1; }
last=$(grep '^value 4110 ' "$VELMORA_PANE_LOG" | tail -n1 | cut -d' ' -f3)
case "$last" in 0.1*|0.2*|0.3*) ;; *) echo "the knob ended at value $last"; failed=1 ;; esac
[ "$(area toggled 70 12 300 254)" != "$(area dragged 70 12 300 254)" ] || { echo "the knob did not move"; failed=1; }

xdotool mousemove $(at 700 60) key q
expect_line quit
finish_window_program "the image button faded, the check box ticked, the toggle flipped and the knob moved"
