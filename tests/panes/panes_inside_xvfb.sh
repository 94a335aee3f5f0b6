#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) at 800 x 600
# with real X input (xdotool): the oil brush's settings pane stands between the
# tool box and the tool picker (before and after the window is made smaller), and
# in a window too short for that, below the tool box, inside the window, scrolled by
# the wheel where it is cut off; the layer's information pane offers no Move Layer
# Up on a lone layer; its opacity prompt and its blend list show whole inside the
# window; the stencil picker closes with its Close button and with Escape; a new
# swatch's selected name shows its letters; a layer's thumbnail follows a transform.
# The second argument runs a part alone (each in its own session): "settings" (the
# settings pane in the four window sizes) or "panes" (the rest); both without it.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps the
# grabs.
set -u
program=$1
part=${2:-all}
. "$(dirname "$0")/../support/xvfb_session.sh" 800x600x24
program_home LANGUAGE=en

# The pointer on the middle of the bar of a window 800 wide.
rest() {
    xdotool mousemove $(at 400 8)
    sleep 0.6
}
grab() {
    import -window "$window" "$work/$1" && keep "$1"
}
gray() { convert "$work/$1" -crop "1x1+$2+$3" -colorspace Gray -depth 8 txt:- | grep -o 'gray([0-9]*' | tr -dc 0-9; }
# The first row from Y0 towards Y1 (either way) of the column x of a grab whose grey
# is above (>) or below (<) a level: first_row NAME X Y0 Y1 OP LEVEL.
first_row() {
    local lo=$3 hi=$4 order=cat
    [ "$3" -gt "$4" ] && { lo=$4; hi=$3; order="sort -rn"; }
    column_grays "$1" "$2" "$lo" "$hi" | $order | awk -v op="$5" -v l="$6" \
        '(op == ">" && $2 > l) || (op == "<" && $2 < l) { print $1; exit }'
}
# Waits for the window to take the size of the arguments and what it shows to settle:
# its X, Y, WIDTH and HEIGHT then.
resized_to() {
    local w=$1 h=$2
    xdotool windowsize "$window" "$w" "$h"
    wait_until 20 eval 'eval "$(xdotool getwindowgeometry --shell "$window")"; [ "$WIDTH" = "$w" ] && [ "$HEIGHT" = "$h" ]' ||
        fail "the window did not take the size $1 x $2"
    sleep 0.5
    grab_settled resized.png 15 || fail "the window did not settle at $1 x $2"
}
# The bounding box "left top right bottom" of the pixels that differ between two
# grabs, from the column of the third argument (0) rightwards; nothing when none do.
changed_box() {
    local left=${3:-0}
    convert "$work/$1" -crop "$((WIDTH - left))x${HEIGHT}+$left+0" +repage "$work/a.png"
    convert "$work/$2" -crop "$((WIDTH - left))x${HEIGHT}+$left+0" +repage "$work/b.png"
    rm -f "$work/diff.png"
    compare -fuzz 4% "$work/a.png" "$work/b.png" -compose src -highlight-color white -lowlight-color black \
        "$work/diff.png" 2>/dev/null
    convert "$work/diff.png" -threshold 50% -format '%@' info: 2>/dev/null |
        awk -F'[x+]' -v l="$left" '$1 > 0 { print $3 + l, $4, $3 + $1 + l, $4 + $2 }'
}

# The x of the tool settings pane's handle (a grey bar, 100 to 130 in grey, at
# least 20 rows high) in a grab, looking from x $2 to $3, and its row (as "x y").
# (Every row 90, 96, ... is tried with the 21 rows around it, the first that has one
# wins; one pass over the grab.)
handle_in() {
    local last=$((HEIGHT - 200))
    [ "$last" -ge 90 ] || return
    convert "$work/$1" -crop "$(($3 - $2))x$((last - 80 + 11))+$2+80" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,: ]+' -v x0="$2" -v last="$last" '/^[0-9]/ {
                split($0, p, "gray\\("); g = p[2] + 0
                if (g >= 100 && g <= 130) grey[$1, $2 + 80] = 1
                if ($1 + 0 > w) w = $1 + 0 }
            END { for (y = 90; y <= last; y += 6)
                      for (x = 0; x <= w; ++x) {
                          n = 0
                          for (r = y - 10; r <= y + 10; ++r) n += grey[x, r]
                          if (n == 21) { print x + x0, y; exit }
                      } }'
}

# The tool settings pane's rows: the tool box's bottom and the tool picker's top are
# found along the column x 100 once the pane is tucked away (its handle clicked); the
# pane's own rows are what tucking it changed.
check_settings() {
    local name=$1 handle hx hy y box top bottom toolbox= picker=
    rest
    grab_settled "$name-open.png" || fail "$name: the window did not settle"
    handle=$(handle_in "$name-open.png" 100 500)
    [ -n "$handle" ] || { fail "$name: no handle on the tool settings pane"; return; }
    read -r hx hy <<<"$handle"
    click $((hx + 1)) "$hy"
    rest
    grab_changed "$name-tucked.png" "$name-open.png" 20 || fail "$name: the handle did not tuck the pane away"
    toolbox=$(first_row "$name-tucked.png" 100 25 200 ">" 150)
    picker=$(first_row "$name-tucked.png" 100 $((HEIGHT - 120)) 200 ">" 150)
    [ -n "$picker" ] && picker=$((picker + 1))
    box=$(changed_box "$name-open.png" "$name-tucked.png")
    read -r _ top _ bottom <<<"$box"
    echo "$name: tool box to row $toolbox, picker from row $picker, settings pane rows $top to $bottom"
    if [ -z "$toolbox" ] || [ -z "$picker" ] || [ -z "$box" ]; then
        fail "$name: the tool box, the picker or the settings pane was not found"
    else
        [ "$top" -ge $((toolbox - 1)) ] || fail "$name: the settings pane reaches under the tool box"
        # The pane's shadow reaches a few rows below its edge.
        [ "$bottom" -le $((picker + 8)) ] || fail "$name: the settings pane overlaps the tool picker"
    fi
    # Open again for what follows.
    handle=$(handle_in "$name-tucked.png" 0 60)
    if [ -n "$handle" ]; then
        read -r hx hy <<<"$handle"
        click $((hx + 1)) "$hy"
    fi
    rest
    grab_changed "$name-reopened.png" "$name-tucked.png" 20 || fail "$name: the handle did not open the pane again"
}

start_program 90 2
xdotool windowfocus --sync "$window"
rest
grab_settled started.png 20 || fail "the window did not settle after the start"
if [ "$part" != panes ]; then
check_settings small
fi

if [ "$part" != settings ]; then
# The layer's information (its entry's i button in the layer stack at the right).
lt=$(first_row started.png $((WIDTH - 100)) 150 450 "<" 90)
[ -n "$lt" ] || { fail "no layer stack at the right edge"; lt=228; }
info_y=$((lt + 45))
rest
grab_settled stack.png || fail "the layer stack did not settle"
click $((WIDTH - 23)) "$info_y"
rest
grab_changed info.png stack.png 20 || fail "the i button did not open the layer's information"
box=$(changed_box stack.png info.png 300)
echo "information pane: $box"
read -r il it ir ib <<<"$box"
[ -n "$box" ] && [ "$ir" -le "$WIDTH" ] && [ "$ib" -le "$HEIGHT" ] || fail "no information pane inside the window"
# Move Layer Up, the sixth command row, is greyed on the lone layer: no dark text.
dark=$(convert "$work/info.png" -crop "100x14+$((il + 18))+$((ib - 125))" +repage -colorspace Gray \
    -format '%[fx:int(minima*255)]' info:)
echo "Move Layer Up's darkest pixel: $dark"
[ "$dark" -gt 110 ] || fail "Move Layer Up is offered on a lone layer"

# What a click on the window point of the third and fourth arguments brought up:
# grabbed to NAME (first argument), its box "left top right bottom" (what changed
# from the grab BEFORE, second argument, right of column 300) in $box; fails with
# the fifth argument named when nothing came up.
popup() {
    click "$3" "$4"
    rest
    grab_changed "$1" "$2" 20 "$((WIDTH - 300))x$HEIGHT+300+0" || { fail "no $5 came up"; return 1; }
    box=$(changed_box "$2" "$1" 300)
    echo "$5: $box"
    [ -n "$box" ] || { fail "no $5"; return 1; }
}
# The opacity prompt (a click on the opacity bar) shows whole: about 230 pixels wide.
if popup prompt.png info.png $((il + 110)) $((it + 56)) "opacity prompt"; then
    read -r pl pt pr pb <<<"$box"
    [ $((pr - pl)) -ge 200 ] && [ "$pr" -le "$WIDTH" ] || fail "the opacity prompt is cut off"
fi
xdotool key Escape
# The blend list: all of its 29 entries (about 520 pixels) inside the window.
rest
grab_changed info2.png prompt.png 20 || fail "Escape did not close the opacity prompt"
if popup blend.png info2.png $((il + 110)) $((it + 86)) "blend list"; then
    read -r bl bt br bb <<<"$box"
    [ $((bb - bt)) -ge 450 ] && [ "$bb" -le "$HEIGHT" ] || fail "the blend list runs past the window"
fi
xdotool key Escape
rest
grab_changed blend-closed.png blend.png 20 || fail "Escape did not close the blend list"
xdotool key Escape
rest
grab_changed info-closed.png blend-closed.png 20 || fail "Escape did not close the layer's information"

# The stencil picker (440 x 380, centred): Close, then F and Escape, close it.
rest
grab_settled before-picker.png || fail "the window did not settle before the stencil picker"
px=$(((WIDTH - 440) / 2))
py=$(((HEIGHT - 380) / 2))
# Whether the picker shows (1) or not (0) in a grab, waiting up to twenty seconds
# for the first argument to hold; the answer of the last grab.
picker_shows() {
    local deadline=$((SECONDS + 20)) box
    rest
    while :; do
        grab_settled "$2" 10 || { fail "$2 did not settle"; return 2; }
        box=$(changed_box before-picker.png "$2")
        [ -n "$box" ] && shows=1 || shows=0
        [ "$shows" = "$1" ] || [ "$SECONDS" -ge "$deadline" ] && break
        sleep 0.2
    done
    [ "$shows" = 1 ]
}
xdotool key f
picker_shows 1 picker.png || fail "F did not open the stencil picker"
click $((px + 440 - 90)) $((py + 26))
picker_shows 0 closed.png && fail "the stencil picker's Close button did not close it"
xdotool key f
picker_shows 1 picker2.png || fail "F did not open the stencil picker again"
xdotool key Escape
picker_shows 0 escaped.png && fail "Escape did not close the stencil picker"

# A new swatch's name, selected for renaming: light letters on the dark selection.
xdotool key w
rest
grab_changed swatches.png escaped.png 20 || fail "W did not open the swatches"
x0=$((WIDTH - 223 - 206 + 50))
y0=$((HEIGHT - 223 - 280 + 50))
click $((x0 + 103)) $((y0 + 261))
rest
grab_changed swatch.png swatches.png 20 || fail "the new swatch did not come"
light=$(convert "$work/swatch.png" -crop "60x14+$((x0 + 60))+$((y0 + 42))" +repage -colorspace Gray \
    -format '%[fx:int(maxima*255)]' info:)
dark=$(convert "$work/swatch.png" -crop "60x14+$((x0 + 60))+$((y0 + 42))" +repage -colorspace Gray \
    -format '%[fx:int(minima*255)]' info:)
echo "the swatch's selected name: from $dark to $light"
[ "$dark" -lt 80 ] && [ "$light" -gt 160 ] || fail "the swatch's selected name shows no letters"
xdotool key Return
rest
grab_changed named.png swatch.png 20 || fail "Return did not name the swatch"
xdotool key w
rest
grab_changed swatches-closed.png named.png 20 || fail "W did not close the swatches"

# A stroke, then the layer moved in transform mode (Ctrl+Shift+T, a drag, Return):
# the layer's thumbnail follows the moved paint.
thumb="70x50+$((WIDTH - 115))+$((lt + 40))"
drag 400 150 600 200
rest
grab_changed stroke.png swatches-closed.png 20 || fail "the drag painted no stroke"
xdotool key ctrl+shift+t
rest
grab_changed transform-mode.png stroke.png 20 || fail "Ctrl+Shift+T showed no transform mode"
drag 500 170 500 400
xdotool key Return
rest
# The thumbnail follows once the transform has been applied.
thumb_moved() {
    convert "$work/stroke.png" -crop "$thumb" +repage "$work/t1.png"
    convert "$work/transformed.png" -crop "$thumb" +repage "$work/t2.png"
    n=$(pixels_differing 4% "$work/t1.png" "$work/t2.png") && [ "$n" -gt 20 ]
}
grab_until transformed.png 20 thumb_moved || fail "the layer's thumbnail did not follow the transform"
echo "the thumbnail after the transform: $n pixels changed"

fi

if [ "$part" != panes ]; then
# A smaller window: the settings pane still fits between the tool box and the picker.
resized_to 720 520
echo "window now $WIDTH x $HEIGHT"
check_settings resized

# Shorter still: the room above the picker holds no two columns. The settings keep
# two, clear of the tool box, whole inside the window and off the middle of it,
# reaching over the picker's place instead.
resized_to 700 450
echo "window now $WIDTH x $HEIGHT"
rest
grab_settled short-open.png || fail "short: the window did not settle"
toolbox=
handle=$(handle_in short-open.png 100 500)
if [ -z "$handle" ]; then
    fail "short: no handle on the tool settings pane"
else
    read -r hx hy <<<"$handle"
    click $((hx + 1)) "$hy"
    rest
    grab_changed short-tucked.png short-open.png 20 || fail "short: the handle did not tuck the pane away"
    toolbox=$(first_row short-tucked.png 100 25 200 ">" 150)
    box=$(changed_box short-open.png short-tucked.png)
    read -r left top right bottom <<<"$box"
    echo "short: tool box to row $toolbox, settings pane $box"
    if [ -z "$toolbox" ] || [ -z "$box" ]; then
        fail "short: the tool box or the settings pane was not found"
    else
        [ "$top" -ge $((toolbox - 1)) ] || fail "short: the settings pane covers the tool box"
        [ "$right" -le $((WIDTH / 2)) ] || fail "short: the settings pane spreads over the painting"
        # All five of the oil brush's settings, in two columns of two dials each.
        [ $((bottom - top)) -ge 200 ] && [ "$bottom" -lt $((HEIGHT - 8)) ] ||
            fail "short: the settings pane is not whole inside the window"
        # Over the picker's place the pane stands in front: its dark ground, not the
        # picker's white preview, near its bottom at the left.
        [ "$(gray short-open.png 40 $((bottom - 12)))" -lt 100 ] ||
            fail "short: the tool picker covers the settings pane"
    fi
    handle=$(handle_in short-tucked.png 0 60)
    if [ -n "$handle" ]; then
        read -r hx hy <<<"$handle"
        click $((hx + 1)) "$hy"
        rest
        grab_changed short-reopened.png short-tucked.png 20 || fail "short: the handle did not open the pane again"
    fi
fi

# Too short even for that: the pane ends at the window's bottom and the wheel over
# it brings its lower controls up, within the pane.
resized_to 700 260
rest
grab_settled cut-off.png || fail "cut off: the window did not settle"
xdotool mousemove $(at 120 150)
sleep 0.3
xdotool click --repeat 3 --delay 150 5
rest
grab_changed scrolled.png cut-off.png 20 || fail "cut off: the wheel changed nothing"
box=$(changed_box cut-off.png scrolled.png)
echo "window now $WIDTH x $HEIGHT, the wheel changed $box"
read -r left top right bottom <<<"$box"
[ -n "$box" ] && [ "$top" -ge $((${toolbox:-0} - 1)) ] && [ "$right" -le $((WIDTH / 2)) ] ||
    fail "cut off: the wheel did not scroll the settings within their pane"
fi

grep -i "runtime error\|AddressSanitizer" "$work/program.log" && fail "the program reported errors"
quit_program
finish_program "panes, prompts and lists inside the window at 800 x 600 and after a resize"
