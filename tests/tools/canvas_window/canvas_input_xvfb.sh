#!/usr/bin/env bash
# Runs the canvas window program (first argument) in its own X server (Xvfb) and
# drags the pointer across its canvas with real X input (xdotool): the stroke must
# reach the pencil (the program logs the painted cells and the last pressure) and
# the window's pixels along the path must change. Then the wheel with Control
# zooms the view, the plain wheel and a right-button drag pan it (the program logs
# the view), and a right click toggles the panes.
# Exits 77 (skipped) when no X
# server can start. VELMORA_SCREENSHOT=file keeps the grab after the stroke.
set -u
program=$1
. "$(dirname "$0")/../../support/xvfb_session.sh" 1024x768x24
export VELMORA_CANVAS_LOG="$work/canvas.log"

start_window_program
grab() { import -window "$window" "$1"; }
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }

# The canvas (400 × 300) lies in the middle of the view (20, 20, 600 × 440),
# covering window pixels (120, 90) to (520, 390). The stroke runs from (180, 150) to (460, 330).
sleep 1
grab "$work/before.png"
xdotool mousemove $(at 180 150) mousedown 1
for i in $(seq 1 14); do
    xdotool mousemove $(at $((180 + i * 20)) $((150 + i * 90 / 7)))
    sleep 0.03
done
xdotool mouseup 1
# The stroke ends within the program's loop: wait for its report.
for _ in $(seq 40); do
    [ -s "$VELMORA_CANVAS_LOG" ] && break
    sleep 0.25
done
sleep 0.5
grab "$work/after.png"
[ -n "${VELMORA_SCREENSHOT:-}" ] && cp "$work/after.png" "$VELMORA_SCREENSHOT"

failed=0
report=$(grep -m1 '^stroke' "$VELMORA_CANVAS_LOG" 2>/dev/null)
echo "program: $report"
read -r word count left top right bottom pressure <<<"$report"
if [ "${word:-}" != stroke ] || [ "$count" -lt 300 ]; then
    echo "the stroke painted no cells"
    failed=1
elif [ "$left" -gt 186 ] || [ "$top" -gt 156 ] || [ "$right" -lt 454 ] || [ "$bottom" -lt 324 ]; then
    echo "the painted cells ($left, $top)-($right, $bottom) do not cover the path"
    failed=1
fi
# The mouse's pressure through the pencil's table at the initial curve: f = 0.5 gives
# 0.975 for every point.
[ "${pressure:-}" = 0.975 ] || { echo "last pressure ${pressure:-none}, not 0.975"; failed=1; }
# Along the path the window turned darker; off the path it kept its pixels.
changed=0
for i in 2 5 8 11; do
    x=$((180 + i * 20))
    y=$((150 + i * 90 / 7))
    b=$(pixel "$work/before.png" "$x" "$y")
    a=$(pixel "$work/after.png" "$x" "$y")
    echo "($x, $y): $b -> $a"
    [ "$a" != "$b" ] && [ $((16#${a:1:2})) -lt $((16#${b:1:2})) ] && changed=$((changed + 1))
done
[ "$changed" -ge 3 ] || { echo "the window's pixels along the path did not change"; failed=1; }
[ "$(pixel "$work/before.png" 480 140)" = "$(pixel "$work/after.png" 480 140)" ] ||
    { echo "a pixel off the path changed"; failed=1; }

# Three notches away from the user with Control: the zoom goes three steps of the
# zoom table up, from 1 to 4. Two notches toward the user without it: the painting
# moves up by three 20-pixel lines each, as far as the view's bounds let it.
last_view() { grep '^view' "$VELMORA_CANVAS_LOG" | tail -n1; }
xdotool mousemove $(at 320 240)
xdotool keydown ctrl click 4 click 4 click 4 keyup ctrl
sleep 0.5
read -r _ zoom left top <<<"$(last_view)"
echo "after the zoom: ${zoom:-none} ${left:-} ${top:-}"
awk -v z="${zoom:-0}" 'BEGIN { exit !(z > 3.999 && z < 4.001) }' ||
    { echo "the wheel with Control did not zoom three steps in"; failed=1; }
xdotool click 5 click 5
sleep 0.5
read -r _ zoom2 left2 top2 <<<"$(last_view)"
echo "after the pan: ${zoom2:-none} ${left2:-} ${top2:-}"
[ "${zoom2:-}" = "${zoom:-}" ] && [ "${left2:-}" = "${left:-}" ] && [ -n "${top2:-}" ] &&
    [ "$top2" -lt "${top:-0}" ] && [ "$top2" -ge $((${top:-0} - 120)) ] ||
    { echo "the wheel did not move the painting up by two notches"; failed=1; }
# A right-button drag of (40, 20) pans the canvas as far.
xdotool mousemove $(at 320 240) mousedown 3
for i in 1 2 3 4; do
    xdotool mousemove $(at $((320 + i * 10)) $((240 + i * 5)))
    sleep 0.05
done
xdotool mouseup 3
sleep 0.5
read -r _ zoom3 left3 top3 <<<"$(last_view)"
echo "after the right drag: ${zoom3:-none} ${left3:-} ${top3:-}"
[ "${left3:-x}" = "$((${left2:-0} + 40))" ] && [ "${top3:-x}" = "$((${top2:-0} + 20))" ] ||
    { echo "the right-button drag did not pan the canvas by (40, 20)"; failed=1; }

# A right click on the view shows or hides the panes.
toggles() { grep -c '^toggle' "$VELMORA_CANVAS_LOG"; }
xdotool mousemove $(at 320 240) click 3
sleep 0.5
[ "$(toggles)" = 1 ] || { echo "a right click on the view did not toggle the panes"; failed=1; }
read -r _ zoom4 left4 top4 <<<"$(last_view)"
[ "${left4:-}" = "${left3:-}" ] && [ "${top4:-}" = "${top3:-}" ] ||
    { echo "a click moved the view"; failed=1; }

kill -TERM "$program_pid"
finish_window_program "the stroke reached the canvas and the window"
