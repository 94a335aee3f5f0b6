#!/usr/bin/env bash
# Runs the pane window program (first argument) in its own X server (Xvfb) and uses
# the sample pane with real X input (xdotool): the pane shows with its transition,
# the pointer over the fading button brightens it, a press on the other button
# released outside it sends no click while a click does, and a click on the handle
# slides the pane across the window (grabs before, during and after), the key H
# hides and shows it with its transitions, and typing into its text field edits the
# field (grabbed). Exits 77
# (skipped) when no X server can start. VELMORA_SCREENSHOT_DIR=folder keeps the
# grabs as PNG files.
set -u
program=$1
. "$(dirname "$0")/../../support/xvfb_session.sh" 1024x768x24

start_window_program VELMORA_PANE_LOG
# The sum of the red, green and blue of a window point of a grab.
brightness() {
    local c; c=$(window_pixel "$1" "$2" "$3")
    echo $((16#${c:1:2} + 16#${c:3:2} + 16#${c:5:2}))
}
failed=0
# Grabs the screen to NAME until the window point X, Y in it is (=) or is not (!=)
# COLOUR, for up to fifteen seconds: shows NAME X Y OP COLOUR; 1 when it never was.
shows() {
    local deadline=$((SECONDS + 15))
    while :; do
        screen_grab "$1"
        [ "$(window_pixel "$1" "$2" "$3")" "$4" "$5" ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# The pane's places in the window: state 0 at (40, 120), state 1 at (460, 120),
# 280 x 150; its handle at (6, 10) inside it; the fading button at (44, 24) and the
# solid one at (160, 24), 100 x 40.
xdotool mousemove $(at 700 400)
expect_line shown
screen_grab shown
backdrop=$(window_pixel shown 700 60)
shows shown 200 250 != "$backdrop" || { echo "the pane is not shown"; failed=1; }

# Hover: the fading button brightens under the pointer and dims again after.
idle=$(brightness shown 94 150)
xdotool mousemove $(at 94 150)
expect_line "control FF00102B 5012"
brightened() { [ "$(brightness hover 94 150)" -gt "$idle" ]; }
wait_until 15 eval 'screen_grab hover; brightened' ||
    { echo "hover did not brighten the button ($idle -> $(brightness hover 94 150))"; failed=1; }
xdotool mousemove $(at 700 400)
expect_line "control FF00102C 5012"

# A press on the solid button released outside it: pressed, no click. Then a
# real click: pressed and clicked.
xdotool mousemove $(at 250 164) mousedown 1
sleep 0.2
xdotool mousemove $(at 700 400)
sleep 0.2
xdotool mouseup 1
expect_line "control FF001027 5013"
sleep 0.5
grep -qx "control FF001028 5013" "$VELMORA_PANE_LOG" && { echo "a press released outside clicked"; failed=1; }
xdotool mousemove $(at 250 164) click 1
expect_line "control FF001028 5013"

# The handle: a click slides the pane to its other place. It is judged by what the
# grabs taken meanwhile show, however few a busy machine allows: the pane's left
# edge only ever moves right, is seen between the two places, and ends at the other.
# The x of the pane's left edge on the window's row 250 in a grab (the first point
# that is not the backdrop; its shadow counts).
left_edge() {
    convert "$work/$1.png" -crop "${WIDTH}x1+$X+$((Y + 250))" +repage -depth 8 txt:- |
        awk -F'[,: ]+' -v b="$backdrop" '/^[0-9]/ && index($0, b) == 0 { print $1; exit }'
}
xdotool mousemove $(at 57 195)
sleep 0.2
screen_grab before
from=$(left_edge before)
xdotool click 1
edges=
deadline=$((SECONDS + 20))
n=0
until grep -qx "slide done 1" "$VELMORA_PANE_LOG" || [ "$SECONDS" -ge "$deadline" ]; do
    n=$((n + 1))
    screen_grab "sliding$n"
    edges="$edges $(left_edge "sliding$n")"
done
expect_line "slide done 1"
# Arrived once the pane covers the point just inside its new place's right end.
shows after 735 250 != "$backdrop" || { echo "the pane did not arrive"; failed=1; }
[ "$(window_pixel after 200 250)" = "$backdrop" ] || { echo "the pane did not leave its place"; failed=1; }
[ "$(window_pixel after 620 250)" != "$backdrop" ] || { echo "the pane did not arrive"; failed=1; }
[ "$(window_pixel before 620 250)" = "$backdrop" ] || { echo "the other place was not empty before"; failed=1; }
to=$(left_edge after)
echo "the pane's left edge: $from, on its way$edges, then $to"
last=$from
between=0
for e in $edges; do
    [ "$e" -ge "$last" ] || { echo "the pane moved back on its way ($last to $e)"; failed=1; }
    [ "$e" -gt $((from + 10)) ] && [ "$e" -lt $((to - 10)) ] && between=1
    last=$e
done
[ "$to" -ge "$last" ] || { echo "the pane moved back at its end ($last to $to)"; failed=1; }
[ "$between" = 1 ] || { echo "the pane did not move gradually: no grab showed it between its places"; failed=1; }

# H hides the pane through its fading transition and shows it again through the
# dissolve (grabs while each plays).
xdotool mousemove $(at 700 400) key h
sleep 0.1
screen_grab hiding
expect_line hidden
shows hidden 620 250 = "$backdrop" || { echo "the pane did not hide"; failed=1; }
xdotool key h
sleep 0.15
screen_grab showing
for _ in $(seq 50); do
    [ "$(grep -cx shown "$VELMORA_PANE_LOG")" = 2 ] && break
    sleep 0.1
done
[ "$(grep -cx shown "$VELMORA_PANE_LOG")" = 2 ] || { echo "the pane did not show again"; failed=1; }
shows reshown 620 250 = "$(window_pixel after 620 250)" || { echo "the pane did not come back"; failed=1; }

# The field, now at (504, 208) in the window: a click gives it the keys, typing
# edits it, Return reports the text and hands the keys back to the window.
xdotool mousemove $(at 540 222) click 1
sleep 0.3
xdotool type --delay 60 "Velmora 2"
xdotool key BackSpace
xdotool type --delay 60 "3"
# The letters darken the field where they stand.
mean() { convert "$work/$1.png" -crop "70x16+$((X + $2))+$((Y + $3))" -colorspace gray -format "%[fx:int(mean*1000)]" info:; }
darker() { [ "$(mean typed 512 214)" -lt "$(mean reshown 512 214)" ]; }
wait_until 15 eval 'screen_grab typed; darker' || { echo "no text in the field"; failed=1; }
xdotool key Return
expect_line "field Velmora 3"

# P runs a long operation: the progress pane shows its bar over a frozen window
# (grabbed while it runs), and a key typed meanwhile waits until it has ended.
xdotool mousemove $(at 700 400) key p
expect_line "operation start"
# Grabbed until the pane shows or the operation has ended.
covered() { [ "$(window_pixel progress 400 220)" != "$(window_pixel reshown 400 220)" ]; }
wait_until 15 eval 'screen_grab progress; covered || grep -qx "operation end" "$VELMORA_PANE_LOG"'
xdotool key k
expect_line "operation end"
expect_line "key K"
[ "$(grep -n -x -e 'operation end' -e 'key K' "$VELMORA_PANE_LOG" | head -n1 | cut -d: -f2)" = "operation end" ] ||
    { echo "a key reached the window during the operation"; failed=1; }
covered || { echo "no progress pane"; failed=1; }
shows after_progress 400 220 = "$(window_pixel reshown 400 220)" || { echo "the progress pane stayed"; failed=1; }

# S: the save prompt over the window (grab), its Save button lit under the pointer
# (grab); Escape cancels with the reason of the show, S then "n" does not save.
xdotool mousemove $(at 700 400) key s
expect_line "sound 2"
shows save_prompt 400 180 != "$(window_pixel after_progress 400 180)" || { echo "no save prompt"; failed=1; }
# Its transition over: the Save button stands still before the pointer comes.
wait_until 15 eval 'screen_grab save_prompt; sleep 0.3; screen_grab save_still;
    [ "$(window_pixel save_prompt 140 250)" = "$(window_pixel save_still 140 250)" ]' ||
    { echo "the save prompt's Save button did not stand still"; failed=1; }
xdotool mousemove $(at 200 264)
shows save_hover 140 250 != "$(window_pixel save_prompt 140 250)" || { echo "the Save button did not light"; failed=1; }
xdotool key Escape
expect_line "answer FF00001F 1"
shows save_gone 400 180 = "$(window_pixel after_progress 400 180)" || { echo "the save prompt stayed"; failed=1; }
xdotool mousemove $(at 700 400) key s
wait_until 20 test "$(grep -cx "sound 2" "$VELMORA_PANE_LOG")" -ge 2 || { echo "S did not sound again"; failed=1; }
shows save_again 400 180 != "$(window_pixel after_progress 400 180)" || { echo "no save prompt again"; failed=1; }
xdotool key n
expect_line "answer FF00001E 1"
shows save_gone 400 180 = "$(window_pixel after_progress 400 180)" || { echo "the save prompt stayed"; failed=1; }
# T: the string prompt with its text selected; typing replaces it, Return answers.
screen_grab before_string
xdotool key t
wait_until 15 eval 'screen_grab string_prompt; [ "$(differing_grabs before_string.png string_prompt.png)" != 0 ]' ||
    { echo "no string prompt"; failed=1; }
sleep 0.5
xdotool type --delay 60 "Umber"
sleep 0.3
screen_grab string_typed
xdotool key Return
expect_line "text Umber"
sleep 0.6

xdotool key q
expect_line quit
finish_window_program "the pane showed, its buttons answered the pointer, its handle slid it and its field took typing"
