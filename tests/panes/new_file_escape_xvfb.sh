#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and closes the
# new-painting dialog with Escape, real X keys (xdotool): right after File > New
# (the width field has the focus), after typing into the height field, after a size
# from the size menu and after a click on a paper. Each time the window comes back as
# it was before File > New. Exits 77 (skipped) when no X server can start.
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

start_program
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || echo "window is $WIDTH x $HEIGHT; the places assume 1024 x 768"

grab() { import -window "$window" "$work/$1"; keep "$1"; }
# File > New, waiting until the dialog covers the window.
new_dialog() {
    click 20 8
    click 40 29
    for _ in $(seq 40); do
        grab dialog.png
        [ "$(differing_grabs before.png dialog.png)" -gt 100000 ] && return 0
        sleep 0.25
    done
    fail "File > New showed no dialog"
}
# Escape, then up to ten seconds for the window to be as before File > New (the
# pointer back on the menu bar, where no brush outline shows).
escape_closes() {
    xdotool key Escape
    xdotool mousemove $(at 600 8)
    for _ in $(seq 40); do
        sleep 0.25
        grab after.png
        [ "$(differing_grabs before.png after.png)" -lt 200 ] && { echo "$1: closed"; return 0; }
    done
    cp "$work/after.png" "$work/$1.png"
    keep "$1.png"
    fail "$1: Escape left the dialog up"
    # Cancel from the bar, so that the next case starts without it.
    click 397 739
    sleep 1
}

xdotool mousemove $(at 600 8)
sleep 0.8
grab before.png
new_dialog
escape_closes "right after File > New"
new_dialog
click 415 86
xdotool type --delay 60 "33"
escape_closes "typing in the height field"
new_dialog
click 581 124
click 697 169
escape_closes "after a size from the menu"
new_dialog
click 376 380
escape_closes "after a click on a paper"

finish_program "Escape closes the new-painting dialog wherever the focus is"
