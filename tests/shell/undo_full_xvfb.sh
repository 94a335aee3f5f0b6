#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server with its files held
# to 256 KiB, as on a full disk: a short pencil line is recorded, a long stroke's
# undo step cannot be written, so the program says so and the stroke goes from the
# screen as from the painting; Ctrl+Z then takes the short line away and Ctrl+Shift+Z
# brings it back, each time matching what was shown before. Exits 77 (skipped) when
# no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

# Files may not grow past 256 KiB; writing beyond fails instead of ending the program.
(
    trap '' XFSZ
    ulimit -f 256
    exec "$program"
) >>"$work/program.log" 2>&1 &
program_pid=$!
window=$(program_window 60)
[ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 2
xdotool windowfocus --sync "$window"

# The alert the program shows ("Error."), once it is up (60 s at most): its window id.
alert_window() {
    for _ in $(seq 600); do
        local other
        other=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Error' 2>/dev/null | head -n1)
        [ -n "$other" ] && { echo "$other"; return; }
        sleep 0.1
    done
}
# Pixels of the canvas (its middle 1000 × 700) where two grabs differ.
canvas_differs() { differing_within "$1" "$2" "1000x700+140+160"; }
# Grabs NAME until its canvas differs from the grab REF by fewer pixels than MOST,
# for 15 s at most: the number that differ at the last grab.
grab_until_like() {
    local n
    for _ in $(seq 15); do
        painting_grab "$1"
        n=$(canvas_differs "$2" "$1")
        [ "$n" -lt "$3" ] && break
    done
    echo "$n"
}

painting_grab blank.png
# The pencil ("2"): a short line, recorded.
xdotool key --window "$window" 2
sleep 0.4
stroke 300 400 420 400
for _ in $(seq 15); do
    painting_grab line.png
    n=$(canvas_differs blank.png line.png)
    [ "$n" -gt 100 ] && break
done
echo "short line: $n pixels"
[ "$n" -gt 100 ] || fail "the short line was not painted"
[ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Error' 2>/dev/null)" ] ||
    fail "the short line's step was not recorded"

# A long zig-zag over the painting, five legs of some 57 blocks each, where the
# file has room for about 93 more blocks: its step does not fit, the program says
# so. Each leg is waited for on the screen before the next, so that a loaded
# machine merging the moves still gets every corner.
xdotool mousemove $(at 200 250) mousedown 1
from_x=200 from_y=250
for leg in 1 2 3 4 5; do
    to_x=$((leg % 2 ? 1000 : 200)) to_y=$((250 + 100 * leg))
    for i in $(seq 1 20); do
        xdotool mousemove $(at $((from_x + (to_x - from_x) * i / 20)) $((from_y + (to_y - from_y) * i / 20)))
        sleep 0.03
    done
    # Most of the leg painted: the 9 × 9 square around its point at 85 % changed.
    mark_x=$((from_x + (to_x - from_x) * 85 / 100)) mark_y=$((from_y + (to_y - from_y) * 85 / 100))
    for _ in $(seq 100); do
        grab leg.png
        [ "$(differing_within line.png leg.png "9x9+$((mark_x - 4))+$((mark_y - 4))")" -gt 3 ] && break
        sleep 0.1
    done
    from_x=$to_x from_y=$to_y
done
xdotool mouseup 1
alert=$(alert_window)
if [ -n "$alert" ]; then
    sleep 1
    import -window root "$work/alert.png"
    keep alert.png
    xdotool windowfocus --sync "$alert" 2>/dev/null
    xdotool key Return
    sleep 1
else
    fail "no alert said the stroke could not be recorded"
fi
n=$(grab_until_like refused.png line.png 50)
echo "after the refused stroke: $n pixels differ from the short line alone"
[ "$n" -lt 50 ] || fail "the refused stroke stayed on the screen"

# The history walks as before: the line goes and comes back.
xdotool windowfocus --sync "$window"
xdotool key ctrl+z
n=$(grab_until_like undone.png blank.png 50)
echo "after undo: $n pixels differ from the blank painting"
[ "$n" -lt 50 ] || fail "undo did not take the short line away cleanly"
xdotool key ctrl+shift+z
n=$(grab_until_like redone.png line.png 50)
echo "after redo: $n pixels differ from the short line"
[ "$n" -lt 50 ] || fail "redo did not bring the short line back"

kill -KILL "$program_pid"
wait "$program_pid" 2>/dev/null
program_pid=
finish_program "a stroke that could not be recorded left the screen with the painting"
