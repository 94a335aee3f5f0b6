#!/usr/bin/env bash
# Runs the radial window program (first argument) in its own X server (Xvfb) and
# uses its dial and selector with real X input (xdotool): the dial is turned from
# 0.9 clockwise over the top and holds 1.00, its number is dragged down to 0.70,
# clicked and 40 typed into the string prompt; the selector's box opens the menu
# of the knife's modes and Smudge is chosen, then a click on the disc picks the
# first mode; the numeric entry (key N) is turned in live mode and cancelled. The
# grabs are checked and kept with VELMORA_SCREENSHOT_DIR=folder. Exits 77
# (skipped) when no X server can start.
set -u
program=$1
. "$(dirname "$0")/../../support/xvfb_session.sh" 1024x768x24

start_window_program VELMORA_PANE_LOG
grab() { screen_grab "$1" radial-; }
# A checksum of a window area of a grab: width height x y.
area() { convert "$work/$1.png" -crop "$2x$3+$((X + $4))+$((Y + $5))" -depth 8 rgb:- | md5sum | cut -c1-32; }
# The logged centre of a widget: "at <name> x y".
centre() { grep "^at $1 " "$VELMORA_PANE_LOG" | tail -n1 | cut -d' ' -f3-4; }
# A point on the dial at a turn (clockwise from the top) and a radius.
on_disc() {
    awk -v cx="$1" -v cy="$2" -v t="$3" -v r="$4" \
        'BEGIN { a = t * 6.2831855; printf "%d %d", cx + r * sin(a) + 0.5, cy - r * cos(a) + 0.5 }'
}
last_value() { grep "^value $1 " "$VELMORA_PANE_LOG" | tail -n1 | cut -d' ' -f3; }
failed=0

xdotool mousemove $(at 700 60)
expect_line shown
read -r dx dy <<<"$(centre dial)"
read -r bx by <<<"$(centre dialbox)"
read -r sx sy <<<"$(centre selector)"
read -r ox oy <<<"$(centre selectorbox)"
sleep 0.4
grab shown

# Turn the dial: pressed at 0.9, clockwise over the top on to 0.15.
read -r px py <<<"$(on_disc "$dx" "$dy" 0.9 17)"
xdotool mousemove $(at "$px" "$py") mousedown 1
for t in 0.93 0.96 0.99 0.02 0.06 0.1 0.15; do
    read -r px py <<<"$(on_disc "$dx" "$dy" "$t" 17)"
    xdotool mousemove $(at "$px" "$py")
    sleep 0.08
done
sleep 0.2
grab turned
xdotool mouseup 1
sleep 0.3
[ "$(last_value 4140)" = "1.00" ] || { echo "turning over the top ended at $(last_value 4140), not 1.00"; failed=1; }

# Drag the number down: 6 pixels start the drag, 30 more take 0.30 off.
xdotool mousemove $(at "$bx" "$by") mousedown 1
for step in 6 12 18 24 30 36; do
    xdotool mousemove $(at "$bx" $((by + step)))
    sleep 0.08
done
xdotool mouseup 1
sleep 0.3
[ "$(last_value 4140)" = "0.70" ] || { echo "the number drag ended at $(last_value 4140), not 0.70"; failed=1; }
grab dragged

# Click the number and type 40 into the prompt.
xdotool mousemove $(at "$bx" "$by") click 1
sleep 0.6
grab prompt
xdotool key BackSpace BackSpace BackSpace
xdotool type 40
sleep 0.2
xdotool key Return
expect_line "value 4140 0.40"
sleep 0.5
grab typed
[ "$(area dragged 60 20 $((bx - 30)) $((by - 18)))" != "$(area typed 60 20 $((bx - 30)) $((by - 18)))" ] ||
    { echo "the number did not change on the screen"; failed=1; }

# The selector: hover lights a segment; its box opens the menu; Smudge is chosen.
read -r px py <<<"$(on_disc "$sx" "$sy" 0.5 14)"
xdotool mousemove $(at "$px" "$py")
sleep 0.5
grab hover
xdotool mousemove $(at "$ox" "$oy") click 1
expect_line "menu open"
sleep 0.4
grab menu
read -r ix iy <<<"$(centre item2)"
xdotool mousemove $(at "$ix" "$iy")
sleep 0.3
xdotool click 1
expect_line "value 3000000361 2.00"
sleep 0.4
grab chosen
# A click on the disc's first segment (right of the top).
read -r px py <<<"$(on_disc "$sx" "$sy" 0.15 15)"
xdotool mousemove $(at "$px" "$py") click 1
expect_line "value 3000000361 0.00"
sleep 0.4
grab picked
[ "$(area menu 50 50 $((sx - 25)) $((sy - 25)))" != "$(area picked 50 50 $((sx - 25)) $((sy - 25)))" ] ||
    { echo "the selector's disc did not change"; failed=1; }

# The numeric entry: shown at 40, turned (live), cancelled with Escape.
xdotool mousemove $(at 700 60) key n
for _ in $(seq 30); do grep -q "^at entry " "$VELMORA_PANE_LOG" && break; sleep 0.1; done
read -r ex ey <<<"$(centre entry)"
sleep 0.4
grab entry
# A quarter turn right of the top: (0.25 - 0.04) / 0.92, reported at once (live).
read -r px py <<<"$(on_disc "$ex" "$ey" 0.25 17)"
xdotool mousemove $(at "$px" "$py") click 1
expect_line "entry 0.23"
sleep 0.3
grab entry-turned
xdotool key q
sleep 0.2
# While the modal entry is shown, Q reaches it and does nothing.
grep -qx quit "$VELMORA_PANE_LOG" && { echo "the numeric entry let Q through"; failed=1; }
# Escape puts the starting value back.
xdotool key Escape
sleep 0.4
[ "$(grep '^entry ' "$VELMORA_PANE_LOG" | tail -n1)" = "entry 0.40" ] || { echo "cancel did not send 0.40 back"; failed=1; }

xdotool mousemove $(at 700 60) key q
expect_line quit
finish_window_program "the dial turned over the top, dragged and took a typed 40; the selector chose from its menu and its disc"
