#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with real X
# input (xdotool): a stroke with Ctrl+Z pressed while its button is still held. The
# stroke shows until the button is released and is then taken back; Ctrl+Shift+Z
# brings it back. Exits 77 (skipped) when no X server can start.
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

start_program

# The stroke's band, clear of the panes.
band="540x160+240+180"
canvas_is() {
    local n
    n=$(differing_within "$1" "$2" "$band") || return 1
    if [ "$3" = same ]; then [ "$n" -lt 50 ]; else [ "$n" -gt 2000 ]; fi
}

rest
grab_settled start.png || fail "no first grab"
keep start.png

xdotool mousemove $(at 300 260) mousedown 1
for i in $(seq 1 10); do
    xdotool mousemove $(at $((300 + 20 * i)) 260)
    sleep 0.05
done
xdotool key ctrl+z
for i in $(seq 11 20); do
    xdotool mousemove $(at $((300 + 20 * i)) 260)
    sleep 0.05
done
# Still held: the stroke shows whole, nothing taken back yet.
grab_until held.png 20 canvas_is start.png held.png differs || fail "the stroke does not show while held"
keep held.png
xdotool mouseup 1
rest
grab_until after.png 20 canvas_is start.png after.png same || fail "Ctrl+Z during the stroke did not take it back"
keep after.png

xdotool key ctrl+shift+z
grab_until redone.png 20 canvas_is start.png redone.png differs || fail "redo did not bring the stroke back"
keep redone.png

grep -i "runtime error\|AddressSanitizer" "$work/program.log" && fail "the program reported errors"
quit_program n
finish_program "Ctrl+Z during a stroke took it back once it ended"
