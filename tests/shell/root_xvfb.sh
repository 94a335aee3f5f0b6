#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server and uses the main
# window's root as a person would, with real X input: a right click on the painting
# hides the interface and the hide notice shows, then fades out by itself (grabs at
# until it shows, then until it has gone); a stroke into the layer stack hides it until the stroke ends;
# the size grip dragged far up and left stops the window at
# 200 x 200 and the in-window bar's size button fills the screen; after File > Save As the window title is the painting's name. Exits 77
# (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
mkdir -p "$work/paintings"

start_program
# The content lies below the menu bar; its height is measured from the notice.
menu_height=0
at() { echo $((X + $1)) $((Y + menu_height + $2)); }
# Pixels of the notice's plate (content 242..782 x 20..60) that differ between grabs.
# The in-window menu bar and the tool box hide with the interface, so they are
# painted out of both.
notice_pixels() {
    convert "$work/$1" "$work/$2" -fill black -draw "$(in_window_bar "$WIDTH" "$menu_height")" \
        -draw "rectangle 0,$menu_height 260,$((menu_height + 80))" \
        -crop "540x40+242+$((menu_height + 20))" +repage miff:- |
        compare -metric AE -fuzz 2% - null: 2>&1 | cut -d' ' -f1
}

# The pointer rests beside the window, where no brush outline is drawn.
rest() {
    xdotool mousemove $((X + WIDTH + 60)) $((Y + 300))
    sleep 0.8
}
rest
grab before.png

# A right click on the painting hides the interface: the notice shows (grabbed until
# it does), opaque for two seconds, then goes by itself (grabbed until it has).
xdotool mousemove $(at 512 500)
sleep 0.3
xdotool click 3
clicked=$(date +%s%N)
xdotool mousemove $((X + WIDTH + 60)) $((Y + 300))
# The notice's plate starts 20 pixels below the content's top: the first row of the
# window's column 760 (right of the in-window menu bar; the tool box hangs left of
# it) that the notice changed.
column() { convert "$work/$1" -crop 1x100+760+0 +repage -depth 8 txt:- | tail -n +2 | cut -d' ' -f4; }
notice_shows() {
    local first
    first=$(diff <(column before.png) <(column notice.png) | grep -m1 -o '^[0-9]*')
    [ -n "$first" ] && menu_height=$((first - 1 - 20))
    n=$(notice_pixels before.png notice.png)
    [ "$n" -gt 5000 ]
}
grab_until notice.png 20 notice_shows
shown_ms=$((($(date +%s%N) - clicked) / 1000000))
keep notice.png
echo "menu bar: $menu_height pixels"
echo "notice at ${shown_ms} ms: $n pixels of its plate differ from before the click"
[ "$n" -gt 5000 ] || fail "the hide notice did not show"
notice_gone() {
    n=$(notice_pixels before.png faded.png)
    [ "$n" -lt 50 ]
}
grab_until faded.png 30 notice_gone
faded_ms=$((($(date +%s%N) - clicked) / 1000000))
keep faded.png
echo "notice at ${faded_ms} ms: $n pixels of its plate differ from before the click"
[ "$n" -lt 50 ] || fail "the hide notice did not fade out"
# A second right click shows the interface again.
xdotool mousemove $(at 512 500)
sleep 0.3
xdotool click 3
sleep 0.5

# A pencil stroke from the painting into the layer stack hides the stack while the
# pen is down and brings it back when the stroke ends.
xdotool key --window "$window" 2
rest
grab stack_before.png
read -r sx sy sw sh <<<"$((WIDTH - 160)) $((HEIGHT - 380)) 150 120"
stack_pixels() {
    convert "$work/$1" "$work/$2" -crop "${sw}x${sh}+${sx}+${sy}" +repage miff:- |
        compare -metric AE -fuzz 6% - null: 2>&1 | cut -d' ' -f1
}
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) mousedown 1
for i in $(seq 1 20); do
    xdotool mousemove $((X + WIDTH / 2 + (WIDTH / 2 - 85) * i / 20)) $((Y + HEIGHT / 2 + (HEIGHT / 2 - 320) * i / 20))
    sleep 0.05
done
# Grabbed until the stack has gone (the pen still down), then until it is back.
stack_gone() { during=$(stack_pixels stack_before.png stack_during.png); [ "$during" -gt 4000 ]; }
grab_until stack_during.png 20 stack_gone
keep stack_during.png
xdotool mouseup 1
rest
stack_back() { after=$(stack_pixels stack_before.png stack_after.png); [ "$after" -lt $((during / 4)) ]; }
grab_until stack_after.png 20 stack_back
keep stack_after.png
echo "layer stack: $during pixels differ while the stroke runs over it, $after after it"
[ "$during" -gt 4000 ] || fail "the layer stack stayed under the stroke"
[ "$after" -lt $((during / 4)) ] || fail "the layer stack did not come back after the stroke"

# The in-window bar's window-size button (right of its menus) makes the window fill
# the screen.
xdotool mousemove $(at $((WIDTH / 2 + 168)) 13)
sleep 0.6
grab size_button.png
keep size_button.png
xdotool mousedown 1
sleep 0.3
xdotool mouseup 1
sleep 1.5
grab size_after.png
keep size_after.png
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "after the window-size button: ${WIDTH} x ${HEIGHT}"
[ "$WIDTH" -gt 1200 ] || fail "the window-size button did not fill the screen"

# The size grip (the content's bottom-right 16 x 16), dragged far up and to the left,
# stops the window at 200 x 200.
gx=$((WIDTH - 8))
gy=$((HEIGHT - menu_height - 8))
xdotool mousemove $(at $gx $gy)
sleep 0.3
grab grip.png
keep grip.png
xdotool mousedown 1
for i in $(seq 1 30); do
    xdotool mousemove $(at $((gx - 50 * i > 0 ? gx - 50 * i : 0)) $((gy - 40 * i > 0 ? gy - 40 * i : 0)))
    sleep 0.05
done
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mouseup 1
sleep 0.8
grab small.png
keep small.png
echo "after the grip drag: ${WIDTH} x $((HEIGHT - menu_height)) (content)"
[ "$WIDTH" = 200 ] && [ $((HEIGHT - menu_height)) = 200 ] || fail "the grip did not stop at 200 x 200"
# Back to a size with room for the menus.
xdotool mousemove $(at 192 192) mousedown 1
for i in $(seq 1 10); do
    xdotool mousemove $(at $((192 + 60 * i)) $((192 + 40 * i)))
    sleep 0.05
done
xdotool mouseup 1
sleep 0.8
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "grown again: ${WIDTH} x $((HEIGHT - menu_height))"

# File > Save As, then the title is the painting's name.
xdotool mousemove $((X + 20)) $((Y + 8)) click 1
sleep 0.6
xdotool mousemove $((X + 63)) $((Y + 119)) click 1
sleep 1.5
xdotool key ctrl+a
xdotool type --delay 20 "$work/paintings/Lighthouse.vlm"
xdotool key Return
sleep 2
[ -s "$work/paintings/Lighthouse.vlm" ] || fail "Save As wrote no painting"
title=$(xdotool getwindowname "$window")
echo "window title after Save As: $title"
# The desktop adds the program's name after the title.
[ "${title%% — Velmora}" = Lighthouse ] || fail "the title is not the painting's name"

kill -TERM "$program_pid"
wait "$program_pid" 2>/dev/null
program_pid=
if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "the notice showed and faded, the grip stopped at 200, the title followed Save As"
