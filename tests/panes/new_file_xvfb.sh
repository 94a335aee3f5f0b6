#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and makes a new
# painting as a new user would, with real X input (xdotool): File > New shows the
# dialog over the blurred window; the units menu switches to centimetres, a width is
# typed, the unit goes to inches and back; the size menu picks 800 x 600; a size of
# 10 x 5 cm is saved as a preset through the save dialog (the file lands in
# $XDG_DATA_HOME/Velmora 2/Canvas Sizes), 640 x 480 is picked, then the preset again;
# the right half of the bar creates the painting (283 x 142 pixels, the window's
# backdrop around it). File > New again, and the left half cancels: the painting
# stays. Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder
# keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
presets="$XDG_DATA_HOME/Velmora 2/Canvas Sizes"

start_program
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || echo "window is $WIDTH x $HEIGHT; the dialog's places assume 1024 x 768"

click() {
    xdotool mousemove $(at "$1" "$2")
    sleep 0.2
    xdotool click 1
    sleep 0.7
}
# The grey level (0-255) of a pixel, the mean of its channels.
grey() {
    local p
    p=$(pixel "$1" "$2" "$3")
    echo $(((16#${p:1:2} + 16#${p:3:2} + 16#${p:5:2}) / 3))
}
# The dialog's places in a 1024 x 768 window (the panels are centred).
width_field="415 50"
height_field="415 86"
units="484 69"
centimetres="540 150"
inches="524 110"
sizes="581 124"
cancel_half="397 739"
create_half="626 739"
# The size menu's items (the menu opens at the Sizes button's top-right corner).
size_800="697 169"
size_640="697 149"
save_size="697 219"
first_preset="697 248"
new_dialog() {
    click 20 8
    click 40 29
    sleep 1
}
# A field takes the typed value: a click selects its text, Return leaves it (which
# validates it) without creating the painting.
type_field() {
    click $1
    xdotool type --delay 60 "$2"
    xdotool key Return
    sleep 0.5
}

grab before.png
new_dialog
grab dialog.png
keep dialog.png
# The panels lie over the blurred window: the size panel's face is light and warm.
face=$(pixel dialog.png 300 100)
echo "File > New: the size panel's face at (300, 100) is $face"
[ "$(grey dialog.png 300 100)" -gt 200 ] || fail "File > New did not show the dialog"

# Centimetres, a width typed in them, then inches and back.
click $units
click $centimetres
type_field "$width_field" 20
click $units
click $inches
grab inches.png
keep inches.png
click $units
click $centimetres

# 800 x 600 from the size menu, then 10 x 5 cm saved as a preset.
click $sizes
click $size_800
grab standard.png
keep standard.png
click $units
click $centimetres
type_field "$width_field" 10
type_field "$height_field" 5
click $sizes
click $save_size
sleep 2
import -window root "$work/save_dialog.png"
keep save_dialog.png
xdotool key ctrl+a
xdotool type --delay 20 "$presets/Postcard.vsize"
xdotool key Return
sleep 2
[ -s "$presets/Postcard.vsize" ] || fail "the preset was not saved under \$XDG_DATA_HOME"
ls -l "$presets" 2>/dev/null

# Another size, then the preset again, and create.
click $sizes
click $size_640
click $sizes
grab size_menu.png
keep size_menu.png
click $first_preset
grab preset.png
keep preset.png
click $create_half
sleep 1.5
xdotool mousemove $(at 600 8)
sleep 0.8
grab painting.png
keep painting.png
# 283 x 142 pixels in the middle of the view: the paper in the middle, the window's
# backdrop (darker) well outside it.
centre=$(grey painting.png 512 400)
outside=$(grey painting.png 150 400)
echo "new painting: grey $centre in the middle, $outside at (150, 400)"
[ "$centre" -gt 200 ] || fail "no paper in the middle of the view"
[ "$outside" -lt 160 ] || fail "the painting is wider than the preset's 283 pixels"
above=$(grey painting.png 512 300)
below=$(grey painting.png 512 335)
echo "above the painting: $above; inside it: $below"
[ "$above" -lt 160 ] && [ "$below" -gt 200 ] || fail "the painting is not the preset's 142 pixels high"

# New, then Cancel: the dialog goes and the painting stays as it was.
new_dialog
grab second.png
[ "$(grey second.png 300 100)" -gt 200 ] || fail "the second File > New did not show the dialog"
# The half under the pointer lights: green to create, red to cancel; the other half
# stays as it was. Points of each half away from its label.
red_minus_green() {
    local p
    p=$(pixel "$1" "$2" "$3")
    echo $((16#${p:1:2} - 16#${p:3:2}))
}
for half in create cancel; do
    if [ $half = create ]; then xdotool mousemove $(at ${create_half}); else xdotool mousemove $(at ${cancel_half}); fi
    sleep 1
    grab hover_$half.png
    keep hover_$half.png
done
echo "hover create: red - green $(red_minus_green hover_create.png 724 739) right, $(red_minus_green hover_create.png 300 739) left"
echo "hover cancel: red - green $(red_minus_green hover_cancel.png 724 739) right, $(red_minus_green hover_cancel.png 300 739) left"
[ "$(red_minus_green hover_create.png 724 739)" -lt 0 ] || fail "the create half does not light green under the pointer"
[ "$(red_minus_green hover_create.png 300 739)" -gt 0 ] || fail "the cancel half lights while the pointer is on create"
[ "$(red_minus_green hover_cancel.png 300 739)" -gt "$(red_minus_green hover_create.png 300 739)" ] ||
    fail "the cancel half does not light red under the pointer"
[ "$(red_minus_green hover_cancel.png 724 739)" -gt 0 ] || fail "the create half lights while the pointer is on cancel"
click $cancel_half
sleep 1
xdotool mousemove $(at 600 8)
sleep 0.8
grab cancelled.png
keep cancelled.png
n=$(compare -metric AE "$work/painting.png" "$work/cancelled.png" null: 2>&1 | cut -d' ' -f1)
echo "after Cancel: $n pixels differ from the painting"
[ "$n" -lt 200 ] || fail "Cancel changed the window"

kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
[ "$failed" = 0 ] || { tail -20 "$work/program.log"; exit 1; }
echo "new painting dialog: ok"
