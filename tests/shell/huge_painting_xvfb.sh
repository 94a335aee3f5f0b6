#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server with a 32000 x 32000
# painting: File > Open opens it, D fits it into the window (drawn from samples of
# the render, so the program's memory grows by what the window shows, not by the
# canvas), the pencil paints a stroke across it zoomed out, the view is turned (still
# drawn from samples) and painted on, D fits it upright, Page Up zooms in to 1:1
# where that stroke shows and a second one is painted, and D fits it again. Exits 77
# (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
# Run by hand (bash tests/shell/huge_painting_xvfb.sh build/test/bin/velmora): under
# the sanitizers on a loaded machine a zoomed-out redraw takes seconds and the menu
# clicks race it, so it is not one of ctest's tests.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" LANGUAGE=en
mkdir -p "$HOME" "$work/paintings"
painting="$work/paintings/Huge.vlm"
failed=0
fail() {
    echo "$1"
    failed=1
}

# A document of a 32000 x 32000 canvas with one empty layer, as the writer writes it.
python3 - "$painting" <<'EOF'
import struct, sys
side = 32000
def item(tag, payload):
    return struct.pack("<IQ", tag, len(payload)) + payload
def long(tag, value):
    return item(tag, struct.pack("<i", value))
def real(tag, value):
    return item(tag, struct.pack("<f", value))
# Paper values: colour, five grain values, opacity, paper opacity, visible, shown.
record = item(0xFF003087, struct.pack("<I7fII", 0xFFFFFFFA, 0.2, 0.5, 0.0, 0.5, 0.0, 1.0, 1.0, 1, 1))
record += long(0xFF003089, 5)
for channel, width in enumerate((4, 2, 2, 1, 1)):
    # Each row one run of empty cells.
    row = struct.pack("<I", side) + bytes(width)
    record += item(0xFF00308A, struct.pack("<iiii", side, side, channel, 1) + row * side)
block = item(0xFF003300, "\n\r".encode("utf-16-le"))
block += long(0xFF003201, 0) + long(0xFF003304, 0) + long(0xFF003307, 1) + real(0xFF003308, 1.0) + long(0xFF003303, 0)
items = item(0xFF003002, b"A\0\0\0" + struct.pack("<ii", side, side))
items += long(0xFF003003, -1) + real(0xFF00308E, 0.0) + real(0xFF003083, 1.0) + real(0xFF003084, 0.0)
items += item(0xFF003085, bytes(8)) + real(0xFF003101, 72.0) + long(0xFF003400, 0)
items += item(0xFF003086, record) + item(0xFF003302, block) + long(0xFF00308B, 0)
items += long(0xFF00300F, 0) + long(0xFF003010, 1) + long(0xFF003012, 1)
items += real(0xFF003090, 0.4) + real(0xFF003091, 0.5) + real(0xFF003092, 0.0) + item(0xFF003093, bytes(8))
header = b"Quorvane Project file. \n\rVelmora 2\n\r" + struct.pack("<I", 0x00020500)
open(sys.argv[1], "wb").write(header + items)
EOF

"$program" >>"$work/program.log" 2>&1 &
program_pid=$!
window=$(program_window 60)
[ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 2
at() { echo $((X + $1)) $((Y + $2)); }
click() {
    xdotool mousemove $(at "$1" "$2")
    sleep 0.2
    xdotool click 1
    sleep 0.6
}
menu() {
    click "$1" 8
    click "$2" "$3"
}
rest() {
    xdotool mousemove $(at 600 8)
    sleep 1
}
key() {
    xdotool mousemove $(at 640 500)
    sleep 0.2
    xdotool key "$1"
    sleep "${2:-2}"
}
stroke() {
    xdotool mousemove $(at "$1" "$2") mousedown 1
    for i in $(seq 1 20); do
        xdotool mousemove $(at $(($1 + ($3 - $1) * i / 20)) $(($2 + ($4 - $2) * i / 20)))
        sleep 0.03
    done
    xdotool mouseup 1
    sleep 8
}
type_path() {
    sleep 1.5
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
    sleep 25
}
hwm() { grep VmHWM "/proc/$program_pid/status" | tr -s ' ' | cut -d' ' -f2; }
differing() { compare -metric AE "$work/$1" "$work/$2" null: 2>&1 | cut -d' ' -f1; }
# Pixels of a grab's rectangle (w h x y) that are clearly blue (the pencil's colour).
blue_pixels() {
    convert "$work/$1" -crop "$2x$3+$4+$5" +repage -fx 'b-r>0.2 && b-g>0.2' -format '%[fx:mean*w*h]' info:
}
# Pixels of a grab's rectangle (w h x y) that are not the desk's colour.
canvas_pixels() {
    convert "$work/$1" -crop "$2x$3+$4+$5" +repage -fill black -opaque "$(pixel "$1" 2 40)" \
        -fill white +opaque black -format '%[fx:mean*w*h]' info:
}

# File > Open.
menu 20 55 51
type_path "$painting"
rest
grab opened.png
keep opened.png

# D fits the whole canvas into the window: the memory grows by what the window
# shows (under the address sanitizer the declared buffers' shadow came with the open).
before=$(hwm)
key d 12
rest
grab fitted.png
keep fitted.png
after=$(hwm)
echo "memory peak after opening ${before} kB, after fitting ${after} kB"
[ $((after - before)) -lt $((100 * 1024)) ] || fail "fitting the huge painting took $(((after - before) / 1024)) MB"
# The canvas shows as a square of about the window's height in its middle.
n=$(canvas_pixels fitted.png 200 200 400 300)
echo "fitted: $n of 40000 pixels in the middle are the canvas's"
[ "${n%.*}" -gt 39000 ] || fail "the fitted canvas does not show in the window's middle"

# Tools > Tool > Pencil, a stroke through the middle of the zoomed-out canvas (at
# 2 % a pencil line is far below a pixel: it shows faintly, and whole zoomed in).
click 97 8
click 110 29
click 330 51
stroke 362 243 662 543
rest
grab zoomed_out_stroke.png
keep zoomed_out_stroke.png

# Option with the right button turns the view: a drag a twelfth of a turn round the
# window's middle. The turned view is drawn from samples too (the memory stays), the
# canvas still covers the middle, and a stroke painted on it shows.
before=$(hwm)
xdotool mousemove $(at 940 520) keydown alt mousedown 3
for i in $(seq 1 12); do
    read -r dx dy < <(python3 -c "import math; a = math.radians(2.5 * $i); print(round(300 * math.cos(a)), round(300 * math.sin(a)))")
    xdotool mousemove $(at $((640 + dx)) $((520 + dy)))
    sleep 0.1
done
xdotool mouseup 3 keyup alt
sleep 10
rest
grab turned.png
keep turned.png
after=$(hwm)
echo "memory peak before turning ${before} kB, after ${after} kB"
[ $((after - before)) -lt $((100 * 1024)) ] || fail "turning the huge painting took $(((after - before) / 1024)) MB"
n=$(canvas_pixels turned.png 200 200 400 300)
echo "turned: $n of 40000 pixels in the middle are the canvas's"
[ "${n%.*}" -gt 39000 ] || fail "the turned canvas does not show in the window's middle"
stroke 440 560 840 460
rest
grab turned_stroke.png
keep turned_stroke.png
n=$(differing turned.png turned_stroke.png)
echo "the stroke on the turned view changed $n pixels"
[ "${n%.*}" -gt 20 ] || fail "the stroke on the turned view does not show"
key d 12
rest

# Page Up zooms in on the middle to 1:1; the first stroke crosses it, a second one
# is painted there.
for _ in 1 2 3 4 5 6; do key Prior 6; done
rest
grab zoomed_in.png
keep zoomed_in.png
n=$(blue_pixels zoomed_in.png 600 500 240 50)
echo "zoomed in: $n pixels of the first stroke"
[ "${n%.*}" -gt 200 ] || fail "the stroke painted zoomed out does not show zoomed in"
stroke 400 500 800 500
rest
grab zoomed_in_stroke.png
keep zoomed_in_stroke.png
n=$(blue_pixels zoomed_in_stroke.png 400 30 400 485)
echo "the stroke zoomed in: $n pixels"
[ "${n%.*}" -gt 200 ] || fail "the stroke painted zoomed in does not show"

# Fitted again: the canvas shows whole.
key d 12
rest
grab refitted.png
keep refitted.png
n=$(canvas_pixels refitted.png 200 200 400 300)
[ "${n%.*}" -gt 39000 ] || fail "the canvas does not show when fitted again"

# The painting has unsaved changes: the program is ended without its save prompt.
kill -KILL "$program_pid"
wait "$program_pid" 2>/dev/null
program_pid=
if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "opened, fitted, painted zoomed out and in, fitted again"
