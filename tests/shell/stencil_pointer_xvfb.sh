#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and handles a
# ruler with real X input (xdotool): Tools > Ruler lays it; a drag with the space
# bar held moves it; a Ctrl + Shift drag turns it in 15-degree steps; a right click
# opens its menu, where "Guides strokes" turns it blue; a drag of its pin moves the
# pivot; Edit > Undo twice takes back the pin and the mode; the pin fades after
# about 3.5 seconds. Exits 77 (skipped) when no X server can start.
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

start_program

grab() {
    import -window "$window" "$work/$1"
    mogrify -fill black -draw "$(in_window_bar "$WIDTH" 19)" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
    return 0
}
# The box "w h left top" of what differs between two grabs.
changed_box() {
    convert "$work/$1" "$work/$2" -compose difference -composite -colorspace gray -threshold 1% \
        -format '%@' info: | tr 'x+' '  '
}
differing() {
    compare -metric AE -fuzz 1% "$work/$1" "$work/$2" null: 2>&1 | cut -d' ' -f1
}
# The mean colour "r g b" (0-255) of a w x h area at x, y.
mean_rgb() {
    convert "$work/$1" -crop "$2x$3+$4+$5" +repage -resize 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
# A drag through window points "x,y", 30 ms apart, with keys held (xdotool names).
drag() {
    local keys=$1 first=$2
    shift 2
    [ -n "$keys" ] && xdotool keydown $keys
    sleep 0.2
    xdotool mousemove $(at "${first%,*}" "${first#*,}") mousedown 1
    sleep 0.2
    for p in "$@"; do
        xdotool mousemove $(at "${p%,*}" "${p#*,}")
        sleep 0.03
    done
    sleep 0.2
    xdotool mouseup 1
    sleep 0.2
    [ -n "$keys" ] && xdotool keyup $keys
    sleep 0.8
}
differing_in_box() {
    convert "$work/$1" -crop "$3x$4+$5+$6" +repage "$work/a.miff"
    convert "$work/$2" -crop "$3x$4+$5+$6" +repage "$work/b.miff"
    compare -metric AE -fuzz 1% "$work/a.miff" "$work/b.miff" null: 2>&1 | cut -d' ' -f1
}
steps() { # x0 y0 x1 y1 n: n points from the first point to the second
    local i
    for i in $(seq 1 "$5"); do echo "$(($1 + ($3 - $1) * i / $5)),$(($2 + ($4 - $2) * i / $5))"; done
}

rest
grab blank.png
# Tools > Ruler. The pin marks its pivot, at its centre.
menu 97 122 233
rest
grab ruler.png
read -r w h left top <<<"$(changed_box blank.png ruler.png)"
echo "ruler with its pin: $w x $h at ($left, $top)"
[ "$h" -ge 70 ] && [ "$h" -le 84 ] && [ "$w" -ge 200 ] || fail "no ruler with a pin appeared"
# The body's centre: the pin stands above it.
cx=$((left + w / 2))
cy=$((top + h - 33))

# After about 3.5 seconds the pin has faded: only the ruler's body is left.
sleep 3.5
grab faded.png
read -r wf hf leftf topf <<<"$(changed_box blank.png faded.png)"
echo "after 4.3 s: $wf x $hf at ($leftf, $topf)"
[ "$hf" -ge 60 ] && [ "$hf" -le 72 ] || fail "the pin did not fade"
cy=$((topf + hf / 2))

# The space bar held: the ruler follows the pointer by (80, 40).
drag space "$cx,$((cy + 10))" $(steps "$cx" $((cy + 10)) $((cx + 80)) $((cy + 50)) 10)
rest
grab moved.png
read -r w2 h2 left2 top2 <<<"$(changed_box blank.png moved.png)"
echo "moved: $w2 x $h2 at ($left2, $top2)"
[ $((left2 - left)) -ge 78 ] && [ $((left2 - left)) -le 82 ] && [ $((top2 + h2 - top - h)) -ge 38 ] &&
    [ $((top2 + h2 - top - h)) -le 42 ] || fail "the ruler did not follow the space-bar drag"
[ "$(differing blank.png moved.png)" -gt 0 ] || fail "nothing to see after the move"
cx=$((cx + 80))
cy=$((cy + 40))

# Ctrl + Shift: turned about its centre toward 31 degrees, which lands on 30: the
# body's length L and thickness T give a box L sin 30 + T cos 30 high.
drag "ctrl+shift" "$((cx + 100)),$cy" $(steps $((cx + 100)) "$cy" $((cx + 100)) $((cy + 60)) 12)
rest
grab turned.png
L=$((wf - 8))
T=$((hf - 8))
box=$(convert "$work/blank.png" "$work/turned.png" -compose difference -composite -colorspace gray -threshold 1% \
    -fill black -draw "rectangle $((cx + 2)) $((cy - 50)) $((cx + 30)) $((cy - 6))" -format '%@' info: | tr 'x+' '  ')
read -r w3 h3 left3 top3 <<<"$box"
expected=$(awk -v L="$L" -v T="$T" 'BEGIN { printf "%d", L * 0.5 + T * 0.866 + 8 }')
echo "turned: $w3 x $h3 at ($left3, $top3); height near $expected expected"
[ $((h3 - expected)) -ge -8 ] && [ $((h3 - expected)) -le 8 ] || fail "the ruler did not turn by 30 degrees"

# A right click on it opens its menu; "Guides strokes" makes it blue.
xdotool mousemove $(at "$cx" "$cy")
sleep 0.3
xdotool click 3
sleep 1
grab menu.png
[ "$(differing turned.png menu.png)" -gt 5000 ] || fail "no menu opened"
click $((cx + 60)) $((cy + 61))
rest
grab guides.png
read -r r g b <<<"$(mean_rgb guides.png 20 10 $((cx - 50)) $((cy - 28)))"
read -r r0 g0 b0 <<<"$(mean_rgb turned.png 20 10 $((cx - 50)) $((cy - 28)))"
echo "the body's colour: $r0 $g0 $b0 before, $r $g $b after"
[ $((b - r)) -ge 40 ] && [ $((b0 - r0)) -le 15 ] || fail "the ruler did not turn blue"

# The pin has faded again; the space bar held over the ruler brings it back.
xdotool mousemove $(at $((cx - 60)) $((cy - 10)))
sleep 0.3
xdotool keydown space
sleep 0.6
grab pin.png
xdotool keyup space
head=$(differing_in_box guides.png pin.png 16 16 $((cx + 2)) $((cy - 38)))
echo "the space bar over the ruler: $head pixels of the pin's head appeared"
[ "$head" -ge 60 ] || fail "the pin did not come back"
# The pin (its head 10 right of and 30 above the pivot) dragged 60 to the right.
drag "" "$((cx + 10)),$((cy - 30))" $(steps $((cx + 10)) $((cy - 30)) $((cx + 70)) $((cy - 30)) 10)
rest
grab pinned.png
n=$(differing guides.png pinned.png)
head=$(differing_in_box guides.png pinned.png 16 16 $((cx + 62)) $((cy - 38)))
echo "pin drag: $n pixels changed, $head at the new head"
[ "$head" -ge 60 ] || fail "the pin did not follow the pointer"

# Edit > Undo twice: the pin goes back, then the mode.
menu 56 84 29
rest
grab undo1.png
menu 56 84 29
rest
grab undo2.png
read -r r g b <<<"$(mean_rgb undo1.png 20 10 $((cx - 50)) $((cy - 28)))"
read -r r2 g2 b2 <<<"$(mean_rgb undo2.png 20 10 $((cx - 50)) $((cy - 28)))"
echo "after one undo the body is $r $g $b, after two $r2 $g2 $b2"
[ $((b - r)) -ge 40 ] || fail "the first undo took the mode back"
[ $((b2 - r2)) -le 15 ] || fail "the second undo did not take the mode back"
# After the second undo the pin stands on the centre again (the first took its move back).
sleep 4
grab settled.png
n=$(differing turned.png settled.png)
echo "settled: $n pixels differ from the turned ruler"
[ "$n" -le 400 ] || fail "undo did not bring back the turned ruler"

if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "ruler moved with the space bar, turned by 30 degrees, made to guide from its menu, pin dragged, both undone"
