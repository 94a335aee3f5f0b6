#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) as a new user
# would, with real X input (xdotool): the tool box hangs from the top edge; its
# tracing button, without a tracing image, loads one through the file dialog; a
# second click opens the tracing menu, whose "Tracing Controls…" shows the tracing
# controls; the placement menu switches the five placements (the preview changes
# with each); in the free placement a drag on the canvas moves the image and, after
# the scale button, a drag scales it; the close band closes the pane and the other
# panes come back. A group button rises under the pointer. Exits 77 (skipped) when
# no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
# A picture with clear parts: four coloured quarters and a white cross.
convert -size 400x200 xc: -sparse-color Bilinear '0,0 red 399,0 yellow 0,199 blue 399,199 green' \
    -fill white -draw 'rectangle 190,0 210,199' -draw 'rectangle 0,90 399,110' "$work/tracing.png"

start_program

rest() {
    xdotool mousemove $(at 900 8)
    sleep 0.8
}
grab() {
    import -window "$window" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
}
differing() { compare -metric AE -fuzz 2% "$work/$1" "$work/$2" null: 2>&1 | cut -d' ' -f1; }
# Pixels of the area w x h + x + y that differ between two grabs.
differing_in() {
    convert "$work/$1" -crop "$3x$4+$5+$6" +repage "$work/a.miff"
    convert "$work/$2" -crop "$3x$4+$5+$6" +repage "$work/b.miff"
    compare -metric AE -fuzz 2% "$work/a.miff" "$work/b.miff" null: 2>&1 | cut -d' ' -f1
}
alerts() { xdotool search --all --onlyvisible --pid "$program_pid" --name '^Error' 2>/dev/null | wc -l; }
drag() {
    xdotool mousemove $(at "$1" "$2") mousedown 1
    for i in $(seq 1 15); do
        xdotool mousemove $(at $(($1 + ($3 - $1) * i / 15)) $(($2 + ($4 - $2) * i / 15)))
        sleep 0.04
    done
    sleep 0.2
    xdotool mouseup 1
    sleep 1
}

# The tool box's place: from the left edge, under the OS menu bar.
left=0
top=21
tracing_x=$((left + 200))
tracing_y=$((top + 17))
rest
grab start.png

# The pointer rests on the tracing button: it rises.
xdotool mousemove $(at "$tracing_x" "$tracing_y")
sleep 1
grab hover.png
lifted=$(differing_in start.png hover.png 60 50 $((tracing_x - 30)) $((top - 10)))
echo "hovering the tracing button: $lifted pixels changed around it"
[ "$lifted" -gt 50 ] || fail "the tracing button did not rise under the pointer"

# Without a tracing image the tracing button loads one.
click "$tracing_x" "$tracing_y"
sleep 1.5
xdotool key ctrl+a
xdotool type --delay 10 "$work/tracing.png"
xdotool key Return
sleep 3
xdotool windowfocus --sync "$window" 2>/dev/null
rest
grab loaded.png
[ "$(alerts)" = 0 ] || fail "an alert came up with the tracing image"
n=$(differing start.png loaded.png)
echo "after loading: $n pixels differ"
[ "$n" -gt 10000 ] || fail "the tracing image does not show after loading"

# With one, the button opens the tracing menu at its centre.
xdotool mousemove $(at "$tracing_x" "$tracing_y")
sleep 1
click "$tracing_x" "$tracing_y"
grab menu.png
[ "$(differing_in loaded.png menu.png 200 120 $((left + 210)) 30)" -gt 2000 ] || fail "the tracing menu did not open"

# Its "Tracing Controls…" shows the tracing controls; the other panes close.
click $((left + 270)) 137
rest
grab controls.png
n=$(differing_in loaded.png controls.png 240 60 "$left" 0)
echo "the tool box's corner after showing the controls: $n pixels differ"
[ "$n" -gt 2000 ] || fail "the tool box did not close with the tracing controls"

# The placement menu opens beside its button; each placement changes the preview.
preview="128x96+347+327"
crop() { convert "$work/$1" -crop "$preview" +repage "$work/$2"; }
click 542 345
grab placement_menu.png
[ "$(differing_in controls.png placement_menu.png 150 120 620 210)" -gt 2000 ] || fail "the placement menu did not open"
xdotool key Escape
sleep 0.5
crop controls.png preview_1.png
last=preview_1.png
for mode in 0 2 3 4; do
    click 542 345
    click 642 $((229 + 20 * mode))
    xdotool mousemove $(at 700 600)
    sleep 0.8
    grab placement_$mode.png
    crop placement_$mode.png preview_$mode.png
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/preview_$mode.png" "$VELMORA_SCREENSHOTS/"
    n=$(differing "$last" preview_$mode.png)
    echo "placement $mode: $n preview pixels changed"
    [ "$n" -gt 300 ] || fail "placement $mode did not change the preview"
    last=preview_$mode.png
done

# Free placement: a drag on the canvas moves the image, canvas and preview alike.
click 542 345
click 642 289
xdotool mousemove $(at 700 600)
sleep 0.8
grab free.png
drag 150 600 250 650
xdotool mousemove $(at 700 600)
sleep 0.8
grab moved.png
n=$(differing free.png moved.png)
echo "moving in the free placement: $n canvas pixels changed"
[ "$n" -gt 2000 ] || fail "the drag did not move the tracing image"
[ "$(differing_in free.png moved.png 128 96 347 327)" -gt 100 ] || fail "the preview did not follow the move"
# The scale button, then a drag to the right: the image grows.
click 576 409
drag 150 600 450 600
xdotool mousemove $(at 700 600)
sleep 0.8
grab scaled.png
n=$(differing moved.png scaled.png)
echo "scaling in the free placement: $n canvas pixels changed"
[ "$n" -gt 2000 ] || fail "the drag did not scale the tracing image"

# The close band closes the controls and the other panes come back.
click 512 460
rest
grab closed.png
n=$(differing_in loaded.png closed.png 240 60 "$left" 0)
echo "the tool box's corner after closing: $n pixels differ from before"
[ "$n" -lt 500 ] || fail "the tool box did not come back"
[ "$(differing_in scaled.png closed.png 360 160 332 312)" -gt 2000 ] || fail "the tracing controls did not close"
[ "$(alerts)" = 0 ] || fail "an alert came up"

xdotool key ctrl+q
sleep 1
xdotool key n
for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.2
done
if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "the tool box loaded a tracing image and opened the tracing controls, which switched the five placements, moved and scaled the image and closed"
