#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) as a new user
# would, with real X input (xdotool), and grabs the window after each step: the
# pencil's icon in the tool picker (bottom-left corner) is clicked, then the oil
# brush's; the oil brush's automatic cleaning is turned off with its switch in the
# tool settings pane (left edge), so the clean-brush button rises from the bottom
# edge; a click on it cleans the brush and tints its rag; a click on the preview asks
# for the size, and the typed size shows in the readout under the preview.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps
# the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

"$program" --default-settings >>"$work/program.log" 2>&1 &
program_pid=$!
window=$(program_window 60)
[ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 2

# The pointer rests on the window's menu bar, where no brush outline is drawn.
rest() {
    xdotool mousemove $(at 900 8)
    sleep 0.8
}
grab() {
    import -window "$window" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
}
# The brightness (0 to 1) of a rectangle of a grab, and the pixels two grabs
# differ by in a rectangle.
mean() { convert "$work/$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:; }
differing() {
    convert "$work/$1" -crop "$3" +repage "$work/crop_a.png"
    convert "$work/$2" -crop "$3" +repage "$work/crop_b.png"
    compare -metric AE -fuzz 3% "$work/crop_a.png" "$work/crop_b.png" null: 2>&1 | cut -d' ' -f1
}
alerts() { xdotool search --all --onlyvisible --pid "$program_pid" --name '^Error' 2>/dev/null | wc -l; }

# The tool picker's root: 202 x 196, 3 pixels past the left and bottom edges. Its
# icons, 30 pixels square, in three columns from (101, 33) of the window's corner.
picker_top=$((HEIGHT - 193))
icon() { echo "$((116 + 32 * ($1 % 3))) $((picker_top + 51 + 32 * ($1 / 3)))"; }
icon_area() { echo "26x26+$((103 + 32 * ($1 % 3)))+$((picker_top + 38 + 32 * ($1 / 3)))"; }
preview_area="80x136+10+$((picker_top + 10))"
readout_area="40x18+32+$((picker_top + 158))"
# The clean-brush button: 56 pixels square from x 236, 5 above the bottom when risen.
clean_area="56x56+236+$((HEIGHT - 61))"
# The settings pane's column at the left edge.
column_area="120x$((HEIGHT - 220))+0+0"

rest
grab start.png
[ "$(alerts)" = 0 ] || fail "an alert came up at the start"
# The painting fills the window: the preview draws into its own widget only.
awk "BEGIN { exit !($(mean start.png 200x200+400+250) > 0.6) }" || fail "the painting does not fill the window"

# 1. The pencil's icon: it lights up, the oil brush's dims, the preview and the
#    settings column follow.
click $(icon 1)
rest
grab pencil.png
p=$(mean pencil.png "$(icon_area 1)")
o=$(mean pencil.png "$(icon_area 0)")
echo "pencil chosen: pencil icon $p, oil icon $o"
awk "BEGIN { exit !($p > $(mean start.png "$(icon_area 1)") + 0.02) }" || fail "the pencil's icon is not highlighted"
n=$(differing start.png pencil.png "$preview_area")
echo "preview: $n pixels changed"
[ "$n" -gt 200 ] || fail "the preview did not change to the pencil"
n=$(differing start.png pencil.png "$column_area")
echo "settings column: $n pixels changed"
[ "$n" -gt 200 ] || fail "the settings pane did not change to the pencil's"

# 2. The oil brush's icon: its settings column comes back.
click $(icon 0)
rest
grab oil.png
awk "BEGIN { exit !($(mean oil.png "$(icon_area 0)") > $(mean oil.png "$(icon_area 1)")) }" ||
    fail "the oil brush's icon is not the highlighted one"
n=$(differing start.png oil.png "$column_area")
echo "oil brush again: $n pixels of the settings column differ from the start"
[ "$n" -lt 200 ] || fail "the oil brush's settings column did not come back"
n=$(differing start.png oil.png "$clean_area")
[ "$n" -lt 50 ] || fail "the clean-brush button shows while the brush cleans itself"

# 3. Its automatic cleaning off: the switch in the settings pane. The button rises.
# The oil brush's column sits on the tool picker: its last control, the switch of
# "Clean Brush on Reload", is 229 pixels above the bottom edge.
click 66 $((HEIGHT - 229))
xdotool mousemove $(at 600 300)
sleep 1.5
grab cleaning_off.png
n=$(differing oil.png cleaning_off.png "$clean_area")
echo "automatic cleaning off: $n pixels of the clean-brush button's place changed"
[ "$n" -gt 300 ] || fail "the clean-brush button did not rise"

# 4. The clean-brush button: the rag takes on the current colour.
click 264 $((HEIGHT - 33))
xdotool mousemove $(at 600 300)
sleep 0.8
grab cleaned.png
n=$(differing cleaning_off.png cleaned.png "$clean_area")
echo "after a cleaning: $n pixels of the button changed"
[ "$n" -gt 30 ] || fail "cleaning did not tint the rag"

# 5. A click on the preview asks for the size; 25 typed, Return: the readout says 25%.
click 50 $((picker_top + 81))
sleep 0.5
grab prompt.png
xdotool key ctrl+a
xdotool type --delay 60 "25"
xdotool key Return
sleep 0.8
rest
grab sized.png
[ "$(alerts)" = 0 ] || fail "an alert came up"
n=$(differing cleaned.png sized.png "$readout_area")
echo "after the size prompt: $n pixels of the readout changed"
[ "$n" -gt 20 ] || fail "the readout did not show the typed size"
n=$(differing cleaned.png sized.png "$preview_area")
echo "after the size prompt: $n pixels of the preview changed"
[ "$n" -gt 100 ] || fail "the preview did not follow the size"

xdotool key ctrl+q
sleep 1
xdotool key n
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2>/dev/null; then
    fail "the program did not end"
    kill -KILL "$program_pid"
fi
wait "$program_pid"
status=$?
program_pid=
[ "$status" = 0 ] || fail "the program exited $status"
if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "the tool picker chose the pencil and the oil brush, the settings pane turned its cleaning off, the clean-brush button rose and cleaned, and the size prompt set the size"
