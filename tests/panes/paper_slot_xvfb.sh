#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and picks a
# paper with real X input (xdotool), in the new-painting dialog (File > New) and in
# the paper controls (Tools > Layer > Paper…). With the pointer left on the chosen
# slot, its thumbnail is tinted, not hidden: the paper's grain and the stroke on it
# keep at least half their contrast, and the slot is bluer than before. Exits 77
# (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

start_program
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || echo "window is $WIDTH x $HEIGHT; the places assume 1024 x 768"

grab() { import -window "$window" "$work/$1"; keep "$1"; }
# The contrast (standard deviation of the grey, 0-1000) and "r g b" means (0-255) of
# the area w x h + x + y of a grab.
contrast() {
    convert "$work/$1" -crop "$2x$3+$4+$5" +repage -colorspace gray -format '%[fx:int(1000*standard_deviation)]' info:
}
mean_rgb() {
    convert "$work/$1" -crop "$2x$3+$4+$5" +repage -resize 1x1\! \
        -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
# Grabs until two in a row agree (the slot's veil fades in), up to ten seconds.
settled() {
    grab "$1"
    for _ in $(seq 20); do
        sleep 0.5
        grab next.png
        if [ "$(compare -metric AE "$work/$1" "$work/next.png" null: 2>&1 | cut -d' ' -f1)" = 0 ]; then
            rm "$work/next.png"
            return 0
        fi
        mv "$work/next.png" "$work/$1"
    done
    fail "the window did not settle for $1"
}
# A slot's thumbnail (120 x 82 at x, y) before and after its click, the pointer left
# on it.
check_slot() {
    local what=$1 x=$2 y=$3 before after r0 g0 b0 r g b
    xdotool mousemove $(at 600 8)
    settled "${what}_before.png"
    click $((x + 59)) $((y + 41))
    settled "${what}_chosen.png"
    before=$(contrast "${what}_before.png" 120 82 "$x" "$y")
    after=$(contrast "${what}_chosen.png" 120 82 "$x" "$y")
    read -r r0 g0 b0 <<<"$(mean_rgb "${what}_before.png" 120 82 "$x" "$y")"
    read -r r g b <<<"$(mean_rgb "${what}_chosen.png" 120 82 "$x" "$y")"
    echo "$what: contrast $before before, $after chosen; colour $r0 $g0 $b0 before, $r $g $b chosen"
    [ $((after * 2)) -ge "$before" ] || fail "$what: the chosen paper's thumbnail is hidden"
    [ $(((b - r) - (b0 - r0))) -ge 8 ] || fail "$what: the chosen slot is not tinted"
}

# File > New: the fourth slot (Rough Pastel).
click 20 8
click 40 29
sleep 1
check_slot new_dialog 317 337

# Cancel, then Tools > Layer > Paper…: the first slot.
click 397 739
click 97 8
xdotool mousemove $(at 123 143)
sleep 0.8
click 300 143
check_slot paper_controls 317 130

finish_program "a chosen paper's thumbnail stays in sight under a tint"
