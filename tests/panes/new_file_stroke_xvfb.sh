#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb): File > New,
# 2000 x 1500 pixels typed, and a stroke begun the moment the dialog's create half
# is clicked, before the new painting has first been drawn. The stroke must be on
# the painting: the painter's first input is not lost. Exits 77 (skipped) when no X
# server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
start_program

# Pixels of the strip (w h x y) that are clearly blue (the start tool's colour).
blue_pixels() {
    convert "$work/$1" -crop "$2x$3+$4+$5" +repage -fx 'b-r>0.2 && b-g>0.2' -format '%[fx:mean*w*h]' info:
}

# A field takes the typed value in place of its text; Return leaves it.
type_field() {
    click $1 $2
    xdotool key ctrl+a BackSpace
    xdotool type --delay 60 "$3"
    xdotool key Return
    sleep 0.5
}

# File > New, 2000 x 1500 pixels (the dialog's places in a 1024 x 768 window).
click 20 8
click 40 29
sleep 1
type_field 415 50 2000
type_field 415 86 1500
grab dialog.png
keep dialog.png
# Create, and at once a stroke across the middle of where the painting comes.
xdotool mousemove $(at 626 739) click 1 mousemove $(at 380 420) mousedown 1
for i in $(seq 1 24); do
    xdotool mousemove $(at $((380 + i * 11)) 420)
    sleep 0.02
done
xdotool mouseup 1
sleep 2
xdotool mousemove $(at 600 8)
sleep 1
grab stroke.png
keep stroke.png
n=$(blue_pixels stroke.png 240 12 390 414)
echo "the stroke begun as the dialog closed: $n blue pixels along it"
[ "${n%.*}" -gt 60 ] || fail "the first stroke after creating the painting left nothing"

kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
finish_program "first stroke after the new-painting dialog: ok"
