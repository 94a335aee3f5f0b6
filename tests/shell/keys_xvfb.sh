#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server and uses its keyboard
# shortcuts as a person would, with real X keys (xdotool): "2" then a drag paints
# with the pencil, "=" then a drag along it erases it, Ctrl+Z brings the line back
# (one undo), Right five times widens the next oil-brush stroke, H held shows the painting
# mirrored and released shows it as it was, Ctrl+K and a few seconds show
# footprints, a key takes them away. Started again in German with the German
# keyboard layout: "'" chooses the eraser (a drag paints nothing), "ß" the crayon (a
# drag paints) and "-" zooms out. Exits 77 (skipped) when no X server can start.
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home

# The main window's title starts "Untitled", in German "Unbenannt".
start() {
    x_server_ready
    "$program" >>"$work/program.log" 2>&1 &
    program_pid=$!
    window=$(timeout 60 xdotool search --all --sync --onlyvisible --pid "$program_pid" --name "$1" | head -n1)
    [ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; exit 1; }
    # Input goes to the splash screen while it shows.
    for _ in $(seq 600); do
        [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Splash Screen' 2>/dev/null)" ] && break
        sleep 0.1
    done
    eval "$(xdotool getwindowgeometry --shell "$window")"
    sleep 2
    xdotool windowfocus --sync "$window"
}
# The painting is modified: the quit would ask to save it, so the program is killed.
stop() {
    kill -KILL "$program_pid"
    wait "$program_pid" 2>/dev/null
    program_pid=
}
# The pointer rests beside the window, where no brush outline is drawn.
rest() {
    xdotool mousemove $((X + WIDTH + 60)) $((Y + 300))
    sleep 0.8
}
key() {
    xdotool key --window "$window" "$@"
    sleep 0.4
}
# Pixels of the rectangle (w h x y) where two grabs differ by more than a trace.
changed() {
    convert "$work/$1" "$work/$2" -crop "$3x$4+$5+$6" +repage miff:- |
        compare -metric AE -fuzz 6% - null: 2>&1 | cut -d' ' -f1
}
# Rows of column x (y0..y1) where two grabs differ: the thickness of a line.
thickness() {
    convert "$work/$1" "$work/$2" -crop "1x$(($5 - $4 + 1))+$3+$4" +repage miff:- |
        compare -metric AE -fuzz 6% - null: 2>&1 | cut -d' ' -f1
}

# ---- English ------------------------------------------------------------------------
LANGUAGE=en start '^Untitled'
rest
grab blank.png

# "2" is the pencil: a drag paints a line.
key 2
stroke 300 400 760 400
rest
grab pencil.png
keep pencil.png
n=$(changed blank.png pencil.png 500 40 280 380)
echo "pencil line: $n pixels"
[ "$n" -gt 300 ] || fail "\"2\" and a drag painted no line"

# "=" is the eraser: the same drag takes the line away.
key equal
stroke 280 400 780 400
rest
grab erased.png
keep erased.png
e=$(changed blank.png erased.png 500 40 280 380)
echo "after the eraser: $e pixels"
[ "$e" -lt $((n / 4)) ] || fail "\"=\" and a drag did not erase the line"

# Ctrl+Z undoes the erasing once: the line is back.
key ctrl+z
rest
grab undone.png
keep undone.png
u=$(changed blank.png undone.png 500 40 280 380)
echo "after Ctrl+Z: $u pixels"
[ "$u" -gt $((n * 3 / 4)) ] || fail "Ctrl+Z did not bring the pencil line back"

# Right five times widens the next stroke (of the oil brush, "1", whose width the
# size spans widely).
key 1
stroke 300 560 760 560
for _ in 1 2 3 4 5; do key Right; done
stroke 300 700 760 700
rest
grab wider.png
keep wider.png
thin=$(thickness blank.png wider.png 530 520 600)
wide=$(thickness blank.png wider.png 530 660 740)
echo "line thickness before and after Right x5: $thin and $wide rows"
[ "$wide" -gt "$thin" ] || fail "Right x5 did not widen the stroke"

# H held mirrors the view: a mark on the left shows on the right while H is down.
stroke 170 250 280 250
rest
grab marked.png
xdotool keydown --window "$window" h
sleep 0.8
grab held.png
keep held.png
xdotool keyup --window "$window" h
sleep 0.8
grab released.png
keep released.png
left_held=$(changed marked.png held.png 160 40 130 230)
right_held=$(changed blank.png held.png $((WIDTH - 130)) 40 $((WIDTH - 270)) 230)
left_back=$(changed marked.png released.png 160 40 130 230)
echo "H held: left mark region changed by $left_held, right side shows $right_held; released: $left_back"
[ "$left_held" -gt 200 ] && [ "$right_held" -gt 200 ] || fail "H held did not mirror the painting"
[ "$left_back" -lt 50 ] || fail "releasing H did not restore the view"

# Ctrl+K and a few seconds: footprints walk; a key takes them away.
rest
grab before_walk.png
key ctrl+k
sleep 2.4
# The walk starts after two seconds, a print every 300 ms; a loaded machine is slower,
# and a walk may start off the grabbed part, so the grab is retried for a while.
# Below the in-window menu bar, whose undo arrows follow the history.
for _ in $(seq 20); do
    sleep 0.5
    grab footprints.png
    f=$(changed before_walk.png footprints.png "$WIDTH" $((HEIGHT - 60)) 0 60)
    [ "$f" -gt 300 ] && break
done
keep footprints.png
echo "footprints: $f pixels changed"
[ "$f" -gt 300 ] || fail "Ctrl+K and a wait showed no footprints"
key a
sleep 0.6
grab walk_stopped.png
keep walk_stopped.png
g=$(changed before_walk.png walk_stopped.png "$WIDTH" $((HEIGHT - 60)) 0 60)
echo "after a key: $g pixels changed"
[ "$g" -lt 50 ] || fail "a key did not take the footprints away"
stop

# ---- German, with the German keyboard layout ----------------------------------------
setxkbmap -display "$DISPLAY" de || fail "setxkbmap de failed"
LANG=de_DE.UTF-8 LANGUAGE=de start '^Unbenannt'
rest
grab de_blank.png
# "'" (Shift+# on this keyboard) is the eraser here: a drag paints nothing.
key apostrophe
stroke 300 400 760 400
rest
grab de_eraser.png
a=$(changed de_blank.png de_eraser.png 500 40 280 380)
echo "German \"'\" then a drag: $a pixels"
[ "$a" -lt 100 ] || fail "\"'\" did not choose the eraser in German"
# "ß" (where "-" is on a US keyboard) is the crayon: a drag paints.
key ssharp
stroke 300 400 760 400
rest
grab de_crayon.png
keep de_crayon.png
c=$(changed de_blank.png de_crayon.png 500 40 280 380)
echo "German ß then a drag: $c pixels"
[ "$c" -gt 300 ] || fail "ß did not choose the crayon in German"
# "-" zooms out without Ctrl: the painting's edge moves in.
key minus
sleep 0.6
rest
grab de_zoomed.png
keep de_zoomed.png
z=$(changed de_crayon.png de_zoomed.png "$WIDTH" $((HEIGHT - 60)) 0 60)
echo "German \"-\": $z pixels changed"
[ "$z" -gt 5000 ] || fail "\"-\" did not zoom out in German"
stop

if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "the keys painted, erased, undid, widened, mirrored, walked and, in German, erased, drew and zoomed"
