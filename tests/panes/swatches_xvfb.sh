#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) as a new user
# would, with real X input (xdotool), and uses the swatch palette: the W key opens
# it beside the colour picker; three colours picked in the colour picker are added
# (the first renamed "Sky" in its row, the others left unnamed); the grid and list
# buttons switch the views; a click on a chip makes its colour the paint colour and
# a stroke shows it; an Option-click deletes a swatch; the options menu saves the
# swatches to a file in the user's swatch folder, deletes them all and loads the
# file again; Tools > Swatches closes the palette. Each step is grabbed.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps
# the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home

start_program 90 1

rest() {
    xdotool mousemove $(at 500 8)
    sleep 0.5
}
grab() {
    rest
    import -window "$window" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
}
# The squared distance of two "#RRGGBB" colours.
distance() {
    local a=${1#\#} b=${2#\#}
    echo $(((0x${a:0:2} - 0x${b:0:2}) ** 2 + (0x${a:2:2} - 0x${b:2:2}) ** 2 + (0x${a:4:2} - 0x${b:4:2}) ** 2))
}
# The file dialog takes the path; back to the main window once it has gone.
dialog() {
    file_dialog "$1" || return 0
    sleep 2
    xdotool windowfocus --sync "$window" 2>/dev/null
}
alerts() { xdotool search --all --onlyvisible --pid "$program_pid" --name '^Error' 2>/dev/null | wc -l; }

# The palette opens with its bottom-right corner 50 pixels into the colour picker,
# whose root stands 3 pixels beyond the window's bottom-right corner (226 square):
# 206 x 280 from (x0, y0). Its parts, from there: the add band along the bottom,
# the grid and list buttons and the options button at the top right, the list's
# view from (6, 30); rows 38 high, chips 32 square four to a row 42 apart.
x0=$((WIDTH - 223 - 206 + 50))
y0=$((HEIGHT - 223 - 280 + 50))
add_x=$((x0 + 103)) add_y=$((y0 + 262))
grid_x=$((x0 + 118)) list_x=$((x0 + 154)) options_x=$((x0 + 190)) buttons_y=$((y0 + 14))
row_y() { echo $((y0 + 30 + 19 + 38 * $1)); }
chip_x() { echo $((x0 + 6 + 8 + 16 + 42 * ($1 % 4))); }
chip_y() { echo $((y0 + 30 + 5 + 16 + 42 * ($1 / 4))); }
palette="206x280+$x0+$y0"

grab start.png
xdotool mousemove $(at 600 400)
sleep 0.3
xdotool key w
sleep 1.5
grab open.png
n=$(differing_within start.png open.png "$palette")
echo "W: $n pixels of the palette's place changed"
[ "$n" -gt 20000 ] || fail "the W key did not open the palette"

# Three colours from the colour picker's shade area, each added; the first new row
# is renamed "Sky", the other two keep no name (Escape).
n=0
for point in "$((WIDTH - 60)) $((HEIGHT - 150))" "$((WIDTH - 160)) $((HEIGHT - 40))" "$((WIDTH - 80)) $((HEIGHT - 30))"; do
    click $point
    click "$add_x" "$add_y"
    if [ "$n" = 0 ]; then
        xdotool key ctrl+a
        xdotool type --delay 40 "Sky"
        xdotool key Return
    else
        xdotool key Escape
    fi
    sleep 0.5
    n=$((n + 1))
done
grab added.png
for k in 0 1 2; do
    c=$(pixel added.png $((x0 + 6 + 6 + 16)) "$(row_y $k)")
    echo "row $k: chip $c"
    eval "colour$k=$c"
done
[ "$colour0" != "$colour1" ] && [ "$colour1" != "$colour2" ] || fail "the three rows do not show three colours"
# The names: "Sky" in the first row, the default name, fainter, in the others.
convert "$work/added.png" -crop "90x14+$((x0 + 54))+$(($(row_y 0) - 7))" +repage "$work/name0.png"
convert "$work/added.png" -crop "90x14+$((x0 + 54))+$(($(row_y 1) - 7))" +repage "$work/name1.png"
convert "$work/added.png" -crop "90x14+$((x0 + 54))+$(($(row_y 2) - 7))" +repage "$work/name2.png"
n=$(compare -metric AE -fuzz 3% "$work/name0.png" "$work/name1.png" null: 2>&1 | cut -d' ' -f1)
m=$(compare -metric AE -fuzz 3% "$work/name1.png" "$work/name2.png" null: 2>&1 | cut -d' ' -f1)
ink=$(convert "$work/name1.png" -colorspace Gray -threshold 75% -negate -format '%[fx:int(mean*w*h)]' info:)
echo "names: first and second rows differ in $n pixels, second and third in $m; $ink dark pixels in the second"
[ "$n" -gt 40 ] && [ "$m" -lt 5 ] && [ "$ink" -gt 20 ] || fail "the rows do not show their names"

# The grid view, then the list again.
click "$grid_x" "$buttons_y"
grab grid.png
for k in 0 1 2; do
    c=$(pixel grid.png "$(chip_x $k)" "$(chip_y $k)")
    eval "want=\$colour$k"
    echo "chip $k in the grid: $c (row showed $want)"
    [ "$(distance "$c" "$want")" -lt 300 ] || fail "grid chip $k does not show its swatch"
done
click "$list_x" "$buttons_y"
grab list.png
n=$(differing_within added.png list.png "$palette")
echo "back in the list: $n pixels differ from before the grid"
[ "$n" -lt 400 ] || fail "the list view did not come back as it was"

# The second swatch's chip makes its colour the paint colour: a stroke shows it.
click "$grid_x" "$buttons_y"
click "$(chip_x 1)" "$(chip_y 1)"
xdotool mousemove $(at 200 300)
sleep 0.2
xdotool mousedown 1
for i in $(seq 1 20); do
    xdotool mousemove $(at $((200 + 15 * i)) 300)
    sleep 0.03
done
xdotool mouseup 1
sleep 1
grab painted.png
stroke=$(pixel painted.png 350 300)
echo "the stroke: $stroke; swatches $colour0 $colour1 $colour2"
d1=$(distance "$stroke" "$colour1")
d0=$(distance "$stroke" "$colour0")
d2=$(distance "$stroke" "$colour2")
[ "$d1" -lt "$d0" ] && [ "$d1" -lt "$d2" ] || fail "the stroke is not in the chosen swatch's colour"

# Option-click on the first chip deletes it: the second moves into its place.
xdotool mousemove $(at "$(chip_x 0)" "$(chip_y 0)")
sleep 0.3
xdotool keydown alt
sleep 0.2
xdotool click 1
sleep 0.3
xdotool keyup alt
sleep 0.8
grab deleted.png
c=$(pixel deleted.png "$(chip_x 0)" "$(chip_y 0)")
echo "after the Option-click the first chip shows $c"
[ "$(distance "$c" "$colour1")" -lt 300 ] || fail "the Option-click did not delete the first swatch"
c=$(pixel deleted.png "$(chip_x 2)" "$(chip_y 2)")
[ "$(distance "$c" "$colour2")" -ge 300 ] || fail "the third chip is still there"

# Options > Save swatches… (the menu's first item; "Load swatches…" 20 pixels and
# "Delete all swatches" 49 below it): the name "mine" gets the swatch extension.
folder="$XDG_DATA_HOME/Velmora 2/Swatches"
menu_x=$((options_x + 40)) save_y=$((buttons_y + 10))
click "$options_x" "$buttons_y"
grab options.png
click "$menu_x" "$save_y"
dialog "$folder/mine"
ls -l "$folder"
[ -s "$folder/mine.vsw" ] || fail "no swatch file in the user's swatch folder"
[ -s "$folder/Primaries.vsw" ] && [ -s "$folder/Earth Pigments.vsw" ] || fail "the shipped swatch files were not copied"
head -c 32 "$folder/mine.vsw" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | head -n1

# Options > Delete all swatches: the palette is empty.
click "$options_x" "$buttons_y"
click "$menu_x" $((save_y + 49))
grab cleared.png
n=$(differing_within open.png cleared.png "180x210+$((x0 + 6))+$((y0 + 30))")
echo "after Delete all: $n pixels differ from the empty palette"
[ "$n" -lt 400 ] || fail "Delete all left swatches"

# Options > Load swatches…: the two swatches come back.
click "$options_x" "$buttons_y"
click "$menu_x" $((save_y + 20))
dialog "$folder/mine.vsw"
grab loaded.png
n=$(differing_within deleted.png loaded.png "$palette")
echo "after loading: $n pixels differ from before the save"
[ "$n" -lt 400 ] || fail "the loaded swatches are not the saved ones"
[ "$(alerts)" = 0 ] || fail "an alert came up"

# Tools > Swatches closes the palette again (the last item of the Tools menu).
click 97 8
grab tools.png
click 130 255
grab closed.png
n=$(differing_within start.png closed.png "$palette")
echo "Tools > Swatches: $n pixels differ from the start"
[ "$n" -lt 400 ] || fail "Tools > Swatches did not close the palette"

kill -0 "$program_pid" 2>/dev/null || fail "the program is gone"
[ "$failed" = 0 ] || { tail -n 20 "$work/program.log"; exit 1; }
echo "swatch palette: all steps passed"
