#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and uses a
# ruler as a person would, with real X input (xdotool): Tools > Tool > Pencil, then
# Tools > Ruler lays a ruler (mode 1: it holds paint back and guides strokes) in the
# middle of the view. A drag that starts 5 pixels inside its upper edge and wanders
# 20 pixels into it paints a straight line along that edge and nothing inside; a
# drag from above down across it stops at the edge and paints nothing inside or
# below. Edit > Undo takes each stroke back and keeps the ruler. Exits 77 (skipped)
# when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

start_program

# The tool panes at the left edge and in the bottom-left corner follow the tool:
# painted out with the bar.
grab() {
    import -window "$window" "$work/$1"
    mogrify -fill black -draw "$(in_window_bar "$WIDTH" 19)" -draw "rectangle 0,0 170,$HEIGHT" \
        -draw "rectangle 0,$((HEIGHT - 200)) 205,$HEIGHT" "$work/$1"
}
# Pixels of the area w x h + x + y that differ by more than one level between two grabs.
differing_in() {
    convert "$work/$1" -crop "$3x$4+$5+$6" +repage "$work/a.miff"
    convert "$work/$2" -crop "$3x$4+$5+$6" +repage "$work/b.miff"
    compare -metric AE -fuzz 0.5% "$work/a.miff" "$work/b.miff" null: 2>&1 | cut -d' ' -f1
}
# The first row of column x, from y0 down to y1, where two grabs differ; -1 for none.
first_ink() {
    local y
    for y in $(seq "$4" "$5"); do
        if [ "$(differing_in "$1" "$2" 1 1 "$3" "$y")" != 0 ]; then
            echo "$y"
            return
        fi
    done
    echo -1
}
# A drag through the window points given as "x,y" words, 30 ms apart.
drag() {
    local first=$1
    shift
    xdotool mousemove $(at "${first%,*}" "${first#*,}") mousedown 1
    sleep 0.1
    for p in "$@"; do
        xdotool mousemove $(at "${p%,*}" "${p#*,}")
        sleep 0.03
    done
    xdotool mouseup 1
    sleep 1
}

rest
grab blank.png
# Tools > Tool > Pencil, then Tools > Ruler.
click 97 8
click 110 29
click 330 51
menu 97 122 233
rest
# The ruler's pin fades within 3.5 seconds; the grabs compare the ruler alone.
sleep 3.5
grab ruler.png
keep ruler.png

# Where the ruler is: the box of what changed.
box=$(convert "$work/blank.png" "$work/ruler.png" -compose difference -composite -colorspace gray \
    -threshold 0.5% -format '%@' info:)
read -r w h left top <<<"$(echo "$box" | tr 'x+' '  ')"
right=$((left + w - 1))
bottom=$((top + h - 1))
echo "ruler: $w x $h at ($left, $top)"
[ "$h" -ge 60 ] && [ "$h" -le 72 ] && [ "$w" -ge 200 ] || fail "no ruler of the expected size appeared ($box)"

# A drag 5 pixels inside the upper edge that wanders 20 pixels into the ruler.
points=()
for i in $(seq 0 20); do
    depth=$(awk -v i="$i" 'BEGIN { printf "%d", 5 + 15 * sin(i / 20 * 3.14159) }')
    points+=("$((left + 40 + (w - 80) * i / 20)),$((top + depth))")
done
drag "${points[@]}"
rest
grab along.png
keep along.png
inside=$(differing_in ruler.png along.png $((w - 20)) $((h - 8)) $((left + 10)) $((top + 4)))
echo "along the edge: $inside pixels changed inside the ruler"
[ "$inside" = 0 ] || fail "the guided stroke painted inside the ruler"
rows=()
for x in $((left + 60)) $((left + w / 2)) $((right - 60)); do
    rows+=("$(first_ink ruler.png along.png "$x" $((top - 12)) $((top + 3)))")
done
echo "the stroke's upper edge in three columns: ${rows[*]} (ruler top $top)"
for r in "${rows[@]}"; do
    [ "$r" -ge $((top - 8)) ] && [ "$r" -le "$top" ] || fail "the stroke does not run along the edge (${rows[*]})"
    [ $((r - rows[0])) -ge -1 ] && [ $((r - rows[0])) -le 1 ] || fail "the stroke is not straight (${rows[*]})"
done

# A drag from above down across the ruler: it stops at the edge.
x=$((left + w / 2 + 30))
points=()
for i in $(seq 0 20); do
    points+=("$x,$((top - 40 + (h + 80) * i / 20))")
done
drag "${points[@]}"
rest
grab across.png
keep across.png
inside=$(differing_in along.png across.png $((w - 20)) $((h - 8)) $((left + 10)) $((top + 4)))
below=$(differing_in along.png across.png 40 40 $((x - 20)) $((bottom + 3)))
above=$(differing_in along.png across.png 1 30 "$x" $((top - 35)))
echo "across: $above pixels painted above, $inside inside, $below below"
[ "$above" -ge 20 ] || fail "the stroke above the ruler is missing"
[ "$inside" = 0 ] || fail "paint reached inside the ruler"
[ "$below" = 0 ] || fail "the stroke went on below the ruler"

# Edit > Undo twice: each stroke goes, the ruler stays.
menu 56 84 29
rest
grab undo1.png
keep undo1.png
# The undo merges the held-back paint first, which may soften the first stroke's
# paint under the ruler's anti-aliased edge row; everywhere else it is as before.
n=$(($(differing_in along.png undo1.png "$WIDTH" $((top - 1)) 0 0) +
    $(differing_in along.png undo1.png "$WIDTH" $((HEIGHT - bottom - 2)) 0 $((bottom + 2)))))
echo "after one undo: $n pixels outside the ruler differ from before the second stroke"
[ "$n" = 0 ] || fail "undo did not take the second stroke back"
menu 56 84 29
rest
grab undo2.png
keep undo2.png
n=$(differing_in ruler.png undo2.png "$WIDTH" "$HEIGHT" 0 0)
echo "after two undos: $n pixels differ from the painting with the ruler"
[ "$n" = 0 ] || fail "undo did not take the first stroke back or took the ruler"

if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "ruler laid, guided stroke straight along its edge, paint held back, both strokes undone"
