#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) on a 1024 x 700
# screen, with real X input (xdotool): the new window, its menu bar included, lies
# within the screen; the in-window bar's middle button makes it a smaller window, and
# its size grip dragged to the screen's bottom-right corner grows it only as far as
# the screen goes. Exits 77 (skipped) when no X server can start.
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1024x700x24
program_home LANGUAGE=en

# The main window's frame as "x y width height", from the X server.
frame() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
# Fails unless the frame lies within the screen; the first argument names the case.
on_screen() {
    local x y w h
    read -r x y w h <<<"$(frame)"
    echo "$1: the window is $w x $h at ($x, $y)"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 700 ] ||
        fail "$1: the window reaches past the 1024 x 700 screen"
}

start_program
on_screen "a new window"
import -window root "$work/start.png"
keep start.png
# The menu bar's first title ("File") shows in the screen's top row of text.
dark=$(convert "$work/start.png" -crop 40x14+2+2 +repage -colorspace gray -threshold 50% -negate \
    -format '%[fx:int(mean*w*h)]' info:)
[ "$dark" -gt 10 ] || fail "the menu bar is not on the screen"

# The in-window bar's middle button: a window smaller than the screen.
read -r _ _ w0 h0 <<<"$(frame)"
xdotool mousemove 680 32 click 1
for _ in $(seq 40); do
    read -r x y w h <<<"$(frame)"
    [ "$h" != "$h0" ] && break
    sleep 0.25
done
on_screen "a smaller window"
[ "$h" -lt "$h0" ] || fail "the middle button made no smaller window"

# The size grip, in the frame's bottom-right corner, dragged to the screen's.
xdotool mousemove $((x + w - 4)) $((y + h - 4)) mousedown 1
sleep 0.3
for i in $(seq 1 10); do
    xdotool mousemove $((x + w - 4 + (1023 - x - w + 4) * i / 10)) $((y + h - 4 + (699 - y - h + 4) * i / 10))
    sleep 0.1
done
xdotool mouseup 1
for _ in $(seq 20); do
    read -r _ _ w1 h1 <<<"$(frame)"
    [ "$h1" != "$h" ] && break
    sleep 0.25
done
sleep 0.5
on_screen "the size grip dragged to the screen's corner"
import -window root "$work/grown.png"
keep grown.png

finish_program "the window and its menu bar stay on a 1024 x 700 screen"
