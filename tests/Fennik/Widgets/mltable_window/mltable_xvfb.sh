#!/usr/bin/env bash
# Runs the multi-line table window program (first argument) in its own X server
# (Xvfb) and uses its list of twenty entries of one to five wrapped lines with real X
# input (xdotool): the pointer rests on an entry (rollover), a click selects it, the
# wheel scrolls by four table lines a notch, and a click selects an entry of the
# scrolled list. The rows' bands are read from the program's log; grabs check that
# every row's background runs from its first line to its divider, and that the
# rollover and selection bands are as tall as their rows. Exits 77 (skipped) when no
# X server can start. VELMORA_SCREENSHOT_DIR=folder keeps the grabs as PNG files.
set -u
program=$1
. "$(dirname "$0")/../../../support/xvfb_session.sh" 1024x768x24

start_window_program VELMORA_TABLE_LOG
# The table sits at (20, 20) in the window, 400 x 320; x 3 of the table is inside the
# edge buffer, where only the row's background shows.
pixel() { convert "$work/$1.png" -crop "1x1+$((X + 20 + 3))+$((Y + 20 + $2))" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }
table_at() { echo $((X + 20 + $1)) $((Y + 20 + $2)); }
failed=0
# Checks a band in a grab: its first line, middle and last line before the divider
# in the colour, the divider on its last line. Lines outside the view are left out.
check_band() { # grab top bottom colour what
    local top=$2 bottom=$3 colour=$4
    for y in "$top" $(((top + bottom) / 2)) $((bottom - 1)); do
        [ "$y" -ge 0 ] && [ "$y" -lt 320 ] || continue
        [ "$(pixel "$1" "$y")" = "$colour" ] || fail "$5: line $y is $(pixel "$1" "$y"), not $colour"
    done
    if [ "$bottom" -lt 320 ]; then
        [ "$(pixel "$1" "$bottom")" = "#8090A0" ] || fail "$5: no divider on line $bottom"
    fi
}

expect_line ready
declare -a tops bottoms
while read -r _ row top bottom; do
    tops[row]=$top
    bottoms[row]=$bottom
done < <(grep '^row ' "$VELMORA_TABLE_LOG")
[ "${#tops[@]}" = 20 ] || fail "the program did not list its twenty rows"
for row in $(seq 1 19); do
    [ "${tops[row]}" = $((bottoms[row - 1] + 1)) ] || fail "row $row does not start below row $((row - 1))"
done
height() { echo $((bottoms[$1] - tops[$1] + 1)); }
[ "$(height 0)" -lt "$(height 1)" ] || fail "the entries do not grow with their lines"

# At rest, outside the table: every shown row has its stripe and its divider.
xdotool mousemove $(table_at 450 370)
sleep 0.5
screen_grab start
for row in $(seq 0 19); do
    [ "${tops[row]}" -lt 320 ] || break
    colour="#FFFFFF"
    [ $((row % 2)) = 1 ] && colour="#E8ECF0"
    check_band start "${tops[row]}" "${bottoms[row]}" "$colour" "row $row at rest"
done

# The pointer rests on row 2: its whole band shows the rollover colour.
xdotool mousemove $(table_at 150 $(((tops[2] + bottoms[2]) / 2)))
sleep 0.6
screen_grab rollover
check_band rollover "${tops[2]}" "${bottoms[2]}" "#FFE0A0" "rollover on row 2"
[ "$(pixel rollover $((tops[2] - 2)))" = "#E8ECF0" ] || fail "the rollover reaches above row 2"
[ "$(pixel rollover $((bottoms[2] + 2)))" = "#E8ECF0" ] || fail "the rollover reaches below row 2"

# A click selects row 2 with a band as tall as the row.
xdotool click 1
expect_line "selection 2 ${tops[2]} ${bottoms[2]}"
sleep 0.4
screen_grab selected
check_band selected "${tops[2]}" "${bottoms[2]}" "#3070C0" "selection of row 2"
[ "$(pixel selected $((bottoms[2] + 2)))" = "#E8ECF0" ] || fail "the selection reaches below row 2"

# Two wheel notches down over the table: four table lines (16 pixels) each.
xdotool mousemove $(table_at 150 160)
sleep 0.3
xdotool click 5
expect_line "offset 64"
xdotool click 5
expect_line "offset 128"
sleep 0.4
screen_grab scrolled
for row in $(seq 0 19); do
    top=$((tops[row] - 128))
    bottom=$((bottoms[row] - 128))
    [ "$bottom" -ge 0 ] || continue
    [ "$top" -lt 320 ] || break
    colour="#FFFFFF"
    [ $((row % 2)) = 1 ] && colour="#E8ECF0"
    [ "$row" = 2 ] && colour="#3070C0"
    # The row under the pointer shows the rollover.
    [ "$top" -le 160 ] && [ "$bottom" -ge 160 ] && [ "$row" != 2 ] && colour="#FFE0A0"
    check_band scrolled "$top" "$bottom" "$colour" "row $row after the scroll"
done

# A click on the entry under view line 160 selects it, its band in the new place.
target=-1
for row in $(seq 0 19); do
    [ $((tops[row] - 128)) -le 160 ] && [ $((bottoms[row] - 128)) -ge 160 ] && target=$row
done
xdotool click 1
expect_line "selection $target $((tops[target] - 128)) $((bottoms[target] - 128))"
sleep 0.4
screen_grab scrolled_selected
check_band scrolled_selected $((tops[target] - 128)) $((bottoms[target] - 128)) "#3070C0" \
    "selection of row $target after the scroll"

xdotool key q
expect_line quit
finish_window_program "the multi-line table showed, rolled over, selected and scrolled as a person asked"
