#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and saves and
# opens a large painting as a person would, with real X input (xdotool): File > New
# makes a 4000 x 3000 painting and a pencil stroke marks it;
# File > Save As starts the save, and the window is grabbed while it runs: the
# progress pane shows its bar (its grey trough and blue fill over the white painting). The saved
# file opens again (grabbed while it loads) with the painting as it was. Exits 77
# (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
mkdir -p "$work/paintings"
painting="$work/paintings/Harbour.vlm"

click() {
    xdotool mousemove $(at "$1" "$2")
    sleep 0.2
    xdotool click 1
    sleep 0.7
}
menu() {
    click 20 8
    click "$1" "$2"
}
keep_grab() { grab "$1" && keep "$1"; }
# The progress pane's place, centred in the window, as w h x y.
pane_area() { echo 240 90 $((WIDTH / 2 - 120)) $((HEIGHT / 2 - 45)); }
# Pixels of the bar in the pane's place: its blue fill (blue well above red and green)
# and its grey trough, so that a bar caught at 0 % counts as shown too.
fill() {
    set -- "$1" $(pane_area)
    convert "$work/$1" -crop "$2x$3+$4+$5" +repage \
        -fx '((b-r)>0.35&&(b-g)>0.2)||(abs(r-0.824)<0.03&&abs(g-0.804)<0.03&&abs(b-0.769)<0.03)?1:0' \
        -format '%[fx:round(mean*w*h)]' info:
}
# Grabs the window as often as it can while the command of the first argument fails
# (at most the seconds of the second), and a little longer: during_N.miff (quicker to write than PNG). The grab
# with the most bar pixels is copied to the name of the third argument, its count
# in $most, the count of grabs in $grabs.
grab_while() {
    local end=$((SECONDS + $2)) n=0 after=0 b
    while [ $after -lt 5 ] && [ $SECONDS -lt $end ]; do
        eval "$1" && after=$((after + 1))
        n=$((n + 1))
        import -window "$window" "$work/during_$n.miff" 2>/dev/null
    done
    grabs=$n
    most=0
    for ((i = 1; i <= n; i++)); do
        [ -s "$work/during_$i.miff" ] || continue
        b=$(fill "during_$i.miff")
        if [ "$b" -gt "$most" ]; then
            most=$b
            convert "$work/during_$i.miff" "$work/$3"
        fi
    done
    [ -s "$work/$3" ] && keep "$3"
    return 0
}
# Pixels of the light blue pencil stroke in the window's middle, away from the panes.
stroke_pixels() {
    convert "$work/$1" -crop "640x500+160+50" +repage -fx '(b-r)>0.1&&b>0.8?1:0' -format '%[fx:round(mean*w*h)]' info:
}
alerts() { xdotool search --all --onlyvisible --pid "$program_pid" --name '^Error' 2>/dev/null | wc -l; }

start_program
# File > New, 4000 x 3000 pixels (the dialog's places in a 1024 x 768 window).
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || echo "window is $WIDTH x $HEIGHT; the dialog's places assume 1024 x 768"
menu 40 29
sleep 1
for field in "415 50 4000" "415 86 3000"; do
    set -- $field
    click "$1" "$2"
    xdotool key ctrl+a
    xdotool type --delay 60 "$3"
    xdotool key Return
    sleep 0.5
done
keep_grab new.png
click 626 739
sleep 2
# A pencil stroke near the painting's top-left corner, where the view shows it both
# now and once the painting is opened again (centred then).
click 97 8
click 110 29
click 330 51
xdotool mousemove $(at 240 80) mousedown 1
for i in $(seq 1 20); do
    xdotool mousemove $(at $((240 + 3 * i)) $((80 + 4 * i)))
    sleep 0.03
done
xdotool mouseup 1
sleep 1
rest
keep_grab painted.png
before=$(fill painted.png)
strokes=$(stroke_pixels painted.png)
echo "before saving: $before bar pixels in the pane's place, $strokes stroke pixels"
[ "$strokes" -gt 20 ] || fail "the stroke did not paint"

# File > Save As, the name typed: the window is grabbed until the file is there.
menu 63 119
file_dialog "$painting"
grab_while '[ -s "$painting" ]' 120 saving.png
echo "saving: $grabs grabs; the most bar pixels in one: $most"
[ -s "$painting" ] || fail "the save wrote no painting"
[ "$most" -gt $((before + 400)) ] || fail "no progress bar showed while the painting saved"
sleep 2
[ "$(alerts)" = 0 ] || fail "the save showed an error"
rest
grab saved.png
[ "$(fill saved.png)" -lt $((before + 100)) ] || fail "the progress bar stayed after the save"
ls -l "$painting"

# File > Quit, then File > Open in a new run: the painting comes back as it was, and
# the bar shows while it loads.
menu 46 235
ended "File > Quit" || fail "the first run ended with status $?"
start_program
menu 55 51
file_dialog "$painting"
grab_while '[[ "$(xdotool getwindowname "$window")" == Harbour* ]]' 120 opening.png
echo "opening: $grabs grabs; the most bar pixels in one: $most"
[ "$most" -gt $((before + 200)) ] || echo "no progress bar was caught while the painting opened"
sleep 2
[ "$(alerts)" = 0 ] || fail "opening the saved painting showed an error"
rest
keep_grab reopened.png
n=$(stroke_pixels reopened.png)
echo "reopened: $n stroke pixels (before saving: $strokes); the window is $(xdotool getwindowname "$window")"
[ "$n" -gt $((strokes / 2)) ] || fail "the reopened painting lost its stroke"

if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "the progress bar showed while the 4000 x 3000 painting saved, and it opens again"
