#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and uses it as a
# person would, with real X input (xdotool): the Tools menu chooses the pencil, a
# drag paints, Edit > Undo takes it back, a second stroke is painted, the colour
# sampler (Option-click) takes the paper's colour and a third stroke paints with it,
# File > Save As saves under a name typed into the dialog, File > Quit ends the
# program. Started again, File > Open shows the painting as it was saved, File >
# Export writes a PNG whose pixels are the canvas's, and File > Quit exits 0. Exits
# 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
mkdir -p "$work/paintings"
painting="$work/paintings/Harbour.vlm"
exported="$work/paintings/Harbour.png"

grab() {
    import -window "$window" "$1"
    mogrify -fill black -draw "$(in_window_bar "$WIDTH" 19)" -draw "$(tool_panes "$HEIGHT")" \
        -draw "$(layer_stack "$WIDTH" "$HEIGHT")" "$1"
}
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }
# Pixels that differ at all.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# Counts the pixels of column x, rows y0..y1, where the second grab differs from the
# first (the paper has a grain, so the blank grab is the reference).
ink_across() {
    convert "$1" "$2" -crop "1x$(($5 - $4 + 1))+$3+$4" +repage miff:- |
        compare -metric AE - null: 2>&1 | cut -d' ' -f1
}

start_program
rest
grab "$work/blank.png"

# Tools > Tool > Pencil, then a horizontal stroke.
click 97 8
click 110 29
click 330 51
stroke 300 300 700 300
rest
grab "$work/pencil.png"
keep pencil.png
convert "$work/blank.png" -crop 1x101+500+250 +repage "$work/blank_column.png"
convert "$work/pencil.png" -crop 1x101+500+250 +repage "$work/pencil_column.png"
width=$(differing "$work/blank_column.png" "$work/pencil_column.png")
echo "pencil stroke: $width pixels wide"
[ "$width" -ge 1 ] && [ "$width" -le 12 ] || fail "the stroke is not a pencil's ($width pixels wide)"

# Edit > Undo takes it back to the blank painting.
menu 56 84 29
rest
grab "$work/undone.png"
n=$(differing "$work/blank.png" "$work/undone.png")
echo "after undo: $n pixels differ from the blank painting"
[ "$n" = 0 ] || fail "undo did not take the stroke back"

# A stroke again, then the paper's colour (Option-click) painted across it.
stroke 300 300 700 300
xdotool mousemove $(at 200 600)
sleep 0.3
xdotool keydown alt click 1 keyup alt
sleep 0.8
stroke 500 200 500 400
rest
grab "$work/saved.png"
keep saved.png
before=$(pixel "$work/pencil.png" 500 300)
after=$(pixel "$work/saved.png" 500 300)
side=$(pixel "$work/saved.png" 400 300)
first=$(pixel "$work/pencil.png" 400 300)
echo "where the strokes cross: $before -> $after (the first stroke beside it: $side)"
[ "$after" != "$before" ] && [ $((16#${after:1:2})) -gt $((16#${before:1:2})) ] ||
    fail "the sampled paper colour did not paint over the stroke"
[ "$side" = "$first" ] || fail "the first stroke changed away from the second"

# File > Save As, then File > Quit.
menu 20 63 119
type_path "$painting"
[ -s "$painting" ] || fail "Save As wrote no painting"
menu 20 46 235
for _ in $(seq 40); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.25; done
if kill -0 "$program_pid" 2>/dev/null; then
    fail "File > Quit did not end the program"
    kill -TERM "$program_pid"
fi
wait "$program_pid"
status=$?
program_pid=
[ "$status" = 0 ] || fail "the first run exited $status"

# Again: File > Open shows the painting as it was saved.
start_program
menu 20 55 51
type_path "$painting"
rest
grab "$work/reopened.png"
keep reopened.png
n=$(differing "$work/saved.png" "$work/reopened.png")
echo "reopened: $n pixels differ from the painting before saving"
[ "$n" = 0 ] || fail "the reopened painting differs from the saved one"

# File > Export as PNG (chosen in the dialog's type list): the file's pixels are the
# canvas's.
menu 20 59 141
sleep 1.5
xdotool key Tab
xdotool type --delay 50 PNG
xdotool key shift+Tab
type_path "$exported"
if [ -s "$exported" ]; then
    size=$(identify -format '%w %h' "$exported")
    read -r w h <<<"$size"
    top=$((HEIGHT - h))
    # The colour picker (and the window's size grip in front of it) covers the
    # canvas's bottom-right 223 x 223 pixels.
    grip="rectangle $((w - 223)),$((h - 223)) $w,$h"
    # The tool box hangs from the canvas's top-left corner.
    toolbox="rectangle 0,0 260,80"
    convert "$work/reopened.png" -crop "${w}x${h}+0+${top}" +repage -fill black -draw "$grip" -draw "$toolbox" \
        "$work/canvas.png"
    convert "$exported" -fill black -draw "$grip" -draw "$(in_window_bar "$w" 0)" -draw "$(tool_panes "$h")" -draw "$toolbox" \
        -draw "$(layer_stack "$w" "$h")" \
        "$work/exported.png"
    n=$(differing "$work/canvas.png" "$work/exported.png")
    echo "exported ${w} x ${h}: $n pixels differ from the canvas"
    [ "$n" = 0 ] || fail "the exported picture differs from the canvas"
else
    fail "Export wrote no PNG: $(ls "$work/paintings")"
fi

menu 20 46 235
for _ in $(seq 40); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.25; done
if kill -0 "$program_pid" 2>/dev/null; then
    fail "File > Quit did not end the program"
    kill -TERM "$program_pid"
fi
wait "$program_pid"
status=$?
program_pid=
[ "$status" = 0 ] || fail "the second run exited $status"

if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "painted, undone, sampled, saved, reopened, exported and quit"
