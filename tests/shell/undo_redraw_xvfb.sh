#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with real X
# input (xdotool): two pencil strokes, Tools > Ruler, a stroke along the ruler that
# wanders into it, the ruler turned by 30 degrees (Ctrl + Shift drag) and a stroke
# along it again; then ten undos (Ctrl+Z) and ten redos (Ctrl+Shift+Z). The window
# must then show what it showed before the undos: nothing of the ruler's old place,
# its shadow or the paint it held back is left behind. Exits 77 (skipped) when no X
# server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

start_program

# Grabs with the in-window bar (its arrows follow the history) and the tool panes
# painted out.
grab() {
    import -window "$window" "$work/$1"
    mogrify -fill black -draw "$(in_window_bar "$WIDTH" 19)" -draw "$(tool_panes "$HEIGHT")" \
        -draw "$(layer_stack "$WIDTH" "$HEIGHT")" "$work/$1"
    keep "$1"
}
# Grabs until two in a row agree (the ruler's pin fades, redraws finish), up to 20
# seconds; the last grab is NAME.
settled() {
    local n
    grab "$1"
    for _ in $(seq 40); do
        sleep 0.5
        grab next.png
        n=$(compare -metric AE "$work/$1" "$work/next.png" null: 2>&1 | cut -d' ' -f1)
        mv "$work/next.png" "$work/$1"
        [ "$n" = 0 ] && { keep "$1"; return 0; }
    done
    fail "the window did not settle for $1"
}
# The box "w h left top" of what differs between two grabs.
changed_box() {
    convert "$work/$1" "$work/$2" -compose difference -composite -colorspace gray -threshold 1% \
        -format '%@' info: | tr 'x+' '  '
}
# A drag through the window points given as "x,y" words, 30 ms apart, keys held.
drag_through() {
    local keys=$1 first=$2
    shift 2
    [ -n "$keys" ] && xdotool keydown $keys
    xdotool mousemove $(at "${first%,*}" "${first#*,}") mousedown 1
    sleep 0.2
    for p in "$@"; do
        xdotool mousemove $(at "${p%,*}" "${p#*,}")
        sleep 0.03
    done
    sleep 0.2
    xdotool mouseup 1
    [ -n "$keys" ] && xdotool keyup $keys
    sleep 0.5
}

# Two strokes with the pencil, then the ruler in the middle of the view.
pencil_stroke
stroke 300 600 900 650
rest
settled before_ruler.png
click 97 8
click 122 233
rest
for _ in $(seq 40); do
    grab ruler.png
    read -r w h left top <<<"$(changed_box before_ruler.png ruler.png)"
    [ "${h:-0}" -ge 60 ] && [ "${w:-0}" -ge 200 ] && break
    sleep 0.5
done
echo "ruler: $w x $h at ($left, $top)"
[ "$h" -ge 60 ] && [ "$w" -ge 200 ] || fail "no ruler came up"
cx=$((left + w / 2))
cy=$((top + h - 36))

# Along its upper edge, wandering 15 pixels into it.
points=()
for i in $(seq 1 20); do points+=("$((left + 40 + (w - 80) * i / 20)),$((top + 5 + (i % 2) * 15))"); done
drag_through "" "$((left + 40)),$((top + 5))" "${points[@]}"
# Turned about its centre toward 31 degrees, which lands on 30.
points=()
for i in $(seq 1 12); do points+=("$((cx + 100)),$((cy + 60 * i / 12))"); done
drag_through "ctrl+shift" "$((cx + 100)),$cy" "${points[@]}"
# Along the turned upper edge (30 degrees down to the right), wandering into it.
points=()
for i in $(seq 0 20); do
    t=$((-130 + 13 * i))
    points+=("$((cx + 14 + t * 87 / 100 + (i % 2) * 6)),$((cy - 24 + t / 2 + (i % 2) * 10))")
done
drag_through "" "${points[@]}"
rest
settled followed.png

for _ in $(seq 10); do
    xdotool key ctrl+z
    sleep 0.3
done
settled undone.png
n=$(differing_grabs before_ruler.png undone.png)
m=$(differing_grabs followed.png undone.png)
echo "after ten undos: $n pixels differ from the painting before the ruler, $m from before the undos"
[ "$m" -gt 1000 ] || fail "the undos changed nothing"
for _ in $(seq 10); do
    xdotool key ctrl+shift+z
    sleep 0.3
done
settled redone.png
# Beyond a tenth of the colour range: the ruler's old outline and shadow, or paint it
# held back, left behind would be a line of some hundred pixels.
n=$(compare -metric AE -fuzz 10% "$work/followed.png" "$work/redone.png" null: 2>&1 | cut -d' ' -f1)
echo "after ten redos: $n pixels differ from before the undos ($(changed_box followed.png redone.png))"
[ "$n" -le 40 ] || fail "undo and redo left stale pixels"

finish_program "ten undos and ten redos over a turned ruler and its strokes leave the window as it was"
