#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with real X
# input (xdotool): Ctrl+I opens a picture of six coloured bands; oil, pencil and
# palette knife strokes on its layer; a new layer with chalk, ink pen, crayon,
# pencil and five roller strokes; a new group; the picture's layer chosen again;
# then ten undos (Ctrl+Z), which take back the group and every stroke of the new
# layer. The canvas must show what it showed when the new layer was made, and each
# thumbnail in the layer stack what it showed then: the picture with its three
# strokes (its bands where no stroke runs), the new layer empty. Exits 77 (skipped)
# when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

# The picture: six vertical bands of strong colours, 1024 x 768.
bands=(d02020 20a040 2040d0 e0c020 a020c0 20b0c0)
picture="$work/bands.png"
convert -size 171x768 $(for b in "${bands[@]}"; do echo "xc:#$b"; done) +append -crop 1024x768+0+0 +repage \
    "$picture"

grab() {
    import -window "$window" "$work/$1"
    keep "$1"
}
# The thumbnail (80 x 60) of the layer entry the second argument counts from the
# list's top (0 first), in the grab of the first argument, with only painted layers
# listed, cut out as the third argument.
thumbnail() {
    local top
    top=$(pane_top "$1")
    convert "$work/$1" -crop "80x60+$((WIDTH - 119))+$((top + 38 + 72 * $2))" +repage "$work/$3"
    keep "$3"
}
# The share (in %) of the thumbnails' pixels that differ beyond 6 % of the range.
thumbnails_differ() {
    local n
    n=$(compare -metric AE -fuzz 6% "$work/$1" "$work/$2" null: 2>&1 | cut -d' ' -f1)
    echo $((n * 100 / 4800))
}
# The tool picker's icons, 30 pixels square, three a row, in the order of its layout.
icon() { click $((116 + 32 * ($1 % 3))) $((HEIGHT - 142 + 32 * ($1 / 3))); }
# The layer stack's menu (its button right of the title), then its item at the row
# of the second argument below the stack's top in the grab of the first argument.
pane_menu() {
    local top
    top=$(pane_top "$1")
    click $((WIDTH - 18)) $((top + 14))
    click $((WIDTH - 105)) $((top + $2))
}

start_program

# ---- Ctrl+I: the picture as a new painting, three strokes on it -------------------------
grab before_open.png
xdotool key ctrl+i
file_dialog "$picture" || finish_program ""
grab_changed opened.png before_open.png 30 || fail "Ctrl+I opened no picture"
icon 0
stroke 230 120 780 140
icon 1
stroke 230 200 780 180
icon 2
stroke 400 100 430 330
rest
grab picture.png

# ---- a new layer: chalk, ink pen, crayon, pencil and five roller strokes --------------
pane_menu picture.png 42
painting_grab new_layer_canvas.png
grab new_layer.png
thumbnail new_layer.png 0 empty_thumb.png
thumbnail new_layer.png 1 picture_thumb.png
icon 4
stroke 230 260 780 260
icon 9
stroke 230 300 780 300
icon 10
stroke 600 90 620 340
icon 1
stroke 230 330 780 340
icon 7
for y in 110 150 190 230 270; do stroke 230 "$y" 780 $((y + 10)); done
painting_grab strokes_canvas.png
n=$(differing_grabs new_layer_canvas.png strokes_canvas.png)
echo "the new layer's strokes changed $n pixels"
[ "$n" -gt 20000 ] || fail "the strokes on the new layer did not show"

# ---- a new group, the picture's layer chosen, ten undos ----------------------------------
grab strokes.png
pane_menu strokes.png 63
grab group.png
[ $(($(pane_top strokes.png) - $(pane_top group.png))) -ge 30 ] || fail "New Group added no group"
# The picture's entry is the list's last, below the group's header and end and the
# new layer: a click on its thumbnail chooses its layer.
click $((WIDTH - 79)) $(($(pane_top group.png) + 180))
grab chosen.png
for _ in $(seq 10); do
    xdotool key ctrl+z
    sleep 0.4
done
painting_grab undone_canvas.png
grab_settled undone.png 20 || fail "the window did not settle after the undos"
keep undone.png
# Left of the layer stack, whose entries moved: the same pixels, the rows beside the
# undone blocks too, whose light and zoom filter read the cells that changed.
left="$((WIDTH - 180))x${HEIGHT}+0+0"
convert "$work/new_layer_canvas.png" -crop "$left" +repage "$work/a.png"
convert "$work/undone_canvas.png" -crop "$left" +repage "$work/b.png"
n=$(differing_grabs a.png b.png)
echo "after ten undos: $n pixels of the window differ from when the new layer was made"
[ "$n" -eq 0 ] || fail "the undos did not bring the canvas back to when the new layer was made"

# ---- the thumbnails against what the canvas holds ----------------------------------------
thumbnail undone.png 0 empty_after.png
thumbnail undone.png 1 picture_after.png
e=$(thumbnails_differ empty_thumb.png empty_after.png)
p=$(thumbnails_differ picture_thumb.png picture_after.png)
echo "thumbnails after the undos: the new layer's differs in $e %, the picture's in $p % of its pixels"
[ "$e" -le 1 ] || fail "the new layer's thumbnail shows strokes the canvas no longer has"
[ "$p" -le 1 ] || fail "the picture's thumbnail is not the picture"
# Below the strokes each band of the picture shows in its thumbnail in its own colour.
for k in 0 1 2 3 4 5; do
    c=$(convert "$work/picture_after.png" -crop "1x1+$((k * 80 / 6 + 6))+52" -depth 8 txt:- |
        grep -o '#[0-9A-Fa-f]\{6\}' | head -n1)
    want=${bands[$k]}
    d=0
    for i in 0 2 4; do
        x=$((16#${c:$((i + 1)):2} - 16#${want:$i:2}))
        d=$((d + ${x#-}))
    done
    [ "$d" -le 60 ] || fail "band $k of the picture's thumbnail is $c, not #$want"
done

finish_program "after ten undos each layer's thumbnail shows what the canvas holds of it"
