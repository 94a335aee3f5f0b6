#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) through one
# painter's session, with real X input (xdotool), each step checked on grabs or
# files: File > New creates a painting; every painting tool, chosen from the tool
# picker, paints a stroke that changes the canvas; a new layer is painted, hidden,
# shown and merged down; a ruler guides a stroke along its edge; File > Save As
# saves a typed name and File > Quit exits 0. Started again, File > Open Recent
# brings the painting back as it was; File > Export writes the typed x.png as a
# PNG; File > Print writes a PDF; and SIGTERM with the save question up ends the
# program at once, leaving a recovery copy. The second argument runs a third of it
# alone (each its own session after File > New): "tools", "layer", or "files" (the
# ruler, saving, reopening, export, print and SIGTERM); all three without it.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps the
# grabs.
set -u
program=$1
part=${2:-all}
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
mkdir -p "$work/paintings"
painting="$work/paintings/Estuary.vlm"
recovered="$XDG_DATA_HOME/Velmora 2/Recovered"

grab() {
    import -window "$window" "$work/$1"
    keep "$1"
}
# A stroke's box (x0 y0 x1 y1) widened by 15 pixels, as a crop geometry.
box() { echo "$(($3 - $1 + 30))x$(($4 - $2 + 30))+$(($1 - 15))+$(($2 - 15))"; }

# ---- File > New, create ---------------------------------------------------------------
start_program
click 20 8
click 40 29
sleep 1
grab new_dialog.png
# 800 x 600 from the size menu, then the bar's right half creates it.
click 581 124
click 697 169
click 626 739
sleep 1.5
painting_grab blank.png
p=$(pixel blank.png 512 300)
echo "File > New: paper $p in the middle"
[ $((16#${p:1:2} + 16#${p:3:2} + 16#${p:5:2})) -gt 600 ] || fail "File > New made no painting"

# The tool picker's icons, 30 pixels square, three a row, in the order of its layout.
picker_top=$((HEIGHT - 193))
icon() { click $((116 + 32 * ($1 % 3))) $((picker_top + 51 + 32 * ($1 / 3))); }
before=blank.png
merged=blank.png

if [ "$part" = all ] || [ "$part" = tools ]; then
# ---- every painting tool from the tool picker -----------------------------------------
# Tool name, icon, stroke. The knife and the eraser work across the oil stroke.
tools=(
    "oil 0 200 110 850 110"
    "pencil 1 200 155 500 155"
    "crayon 10 550 155 850 155"
    "chalk 4 200 200 500 200"
    "pen 9 550 200 850 200"
    "knife 2 300 100 330 125"
    "eraser 11 600 95 620 125"
    "tube 3 200 245 500 245"
    "airbrush 5 550 245 850 245"
    "roller 7 200 290 500 290"
    "glitter 6 550 290 850 290"
)
for t in "${tools[@]}"; do
    read -r name n x0 y0 x1 y1 <<<"$t"
    icon "$n"
    stroke "$x0" "$y0" "$x1" "$y1"
    painting_grab "tool_$name.png"
    changed=$(differing_within "$before" "tool_$name.png" "$(box "$x0" "$y0" "$x1" "$y1")")
    echo "$name: $changed pixels changed"
    [ "$changed" -gt 20 ] || fail "the $name's stroke did not change the canvas"
    before=tool_$name.png
done

fi

if [ "$part" = all ] || [ "$part" = layer ]; then
# ---- a layer: made, painted, hidden, shown, merged down ------------------------------
grab layers0.png
top=$(pane_top layers0.png)
click $((WIDTH - 18)) $((top + 14))
click $((WIDTH - 105)) $((top + 42))
grab layers1.png
top1=$(pane_top layers1.png)
echo "New Layer: the layer stack's top from $top to $top1"
[ $((top - top1)) -ge 60 ] || fail "New Layer added no entry to the layer stack"
lt=$((top1 + 32))
icon 1
stroke 200 600 800 600
painting_grab layer_painted.png
n=$(differing_within "$before" layer_painted.png "$(box 200 600 800 600)")
[ "$n" -gt 100 ] || fail "the stroke on the new layer did not show ($n pixels)"
click $((WIDTH - 134)) $((lt + 15))
painting_grab layer_hidden.png
n=$(differing_within layer_painted.png layer_hidden.png "$(box 200 600 800 600)")
echo "hidden: $n pixels changed"
[ "$n" -gt 100 ] || fail "hiding the layer did not take its stroke away"
click $((WIDTH - 134)) $((lt + 15))
painting_grab layer_shown.png
n=$(differing_within layer_painted.png layer_shown.png "$(box 200 600 800 600)")
echo "shown again: $n pixels differ from before hiding"
[ "$n" -lt 20 ] || fail "showing the layer did not bring its stroke back"
# Merge Down from the layer's information pane: one layer again, the painting as
# it was (below the glitter, which sparkles anew at each drawing, and left of the
# layer stack, which grew over the paper's edge).
click $((WIDTH - 18)) $((lt + 16))
grab layer_info.png
click $((WIDTH - 196)) $((lt + 252))
grab merged.png
top2=$(pane_top merged.png)
echo "Merge Down: the layer stack's top from $top1 to $top2"
[ "$top2" = "$top" ] || fail "Merge Down left two layers"
painting_grab merged_canvas.png
n=$(differing_within layer_shown.png merged_canvas.png "$(box 200 380 835 600)")
[ "$n" -lt 20 ] || fail "Merge Down changed the painting ($n pixels)"
merged=merged_canvas.png
fi

if [ "$part" = all ] || [ "$part" = files ]; then

# ---- a ruler, and a stroke along its upper edge --------------------------------------
icon 1
click 97 8
click 122 233
# Grabbed until the ruler has come in whole.
ruler_in() {
    painting_grab ruler.png
    rbox=$(convert "$work/$merged" "$work/ruler.png" -compose difference -composite -colorspace gray \
        -threshold 0.5% -format '%@' info:)
    read -r w h left top <<<"$(echo "$rbox" | tr 'x+' '  ')"
    [ "$h" -ge 60 ] && [ "$h" -le 72 ] && [ "$w" -ge 200 ]
}
wait_until 30 ruler_in
sleep 0.5
ruler_in
echo "ruler: $w x $h at ($left, $top)"
[ "$h" -ge 60 ] && [ "$h" -le 72 ] && [ "$w" -ge 200 ] || fail "no ruler came up ($rbox)"
# The stroke starts 5 pixels inside the edge and wanders 15 pixels into the ruler.
xdotool mousemove $(at $((left + 40)) $((top + 5))) mousedown 1
for i in $(seq 1 20); do
    xdotool mousemove $(at $((left + 40 + (w - 80) * i / 20)) $((top + 5 + (i % 2) * 15)))
    sleep 0.03
done
xdotool mouseup 1
sleep 1
painting_grab ruled.png
inside=$(differing_within ruler.png ruled.png "$((w - 20))x$((h - 8))+$((left + 10))+$((top + 4))")
along=$(differing_within ruler.png ruled.png "$((w - 80))x10+$((left + 40))+$((top - 10))")
echo "along the ruler: $along pixels painted above its edge, $inside inside"
[ "$along" -gt 100 ] || fail "the stroke did not run along the ruler"
[ "$inside" = 0 ] || fail "the stroke went inside the ruler"
# The ruler is no part of the painting: painted out where the painting is compared.
ruler_out="rectangle $((left - 2)),$((top - 2)) $((left + w + 2)),$((top + h + 2))"

# ---- Save As a typed name, File > Quit --------------------------------------------------
menu 20 63 119
type_path "$painting"
wait_file "$painting" || fail "Save As wrote no painting"
painting_grab saved.png
mogrify -fill black -draw "$ruler_out" "$work/saved.png"
menu 20 46 235
ended "File > Quit"
status=$?
[ "$status" = 0 ] || fail "File > Quit exited $status"

# ---- again: File > Open Recent ----------------------------------------------------------
start_program
click 20 8
xdotool mousemove $(at 72 63)
sleep 1.2
grab recent_menu.png
click 420 63
sleep 1.5
painting_grab reopened.png
mogrify -fill black -draw "$ruler_out" "$work/reopened.png"
n=$(differing_within saved.png reopened.png "${WIDTH}x${HEIGHT}+0+0")
echo "Open Recent: $n pixels differ from the saved painting"
[ "$n" = 0 ] || fail "File > Open Recent did not bring the painting back"

# ---- File > Export, typed x.png -------------------------------------------------------
menu 20 59 141
type_path "$work/paintings/x.png"
wait_file "$work/paintings/x.png"
[ "$(head -c 8 "$work/paintings/x.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "Export wrote no PNG as x.png: $(ls "$work/paintings")"
[ -e "$work/paintings/x.jpg" ] && fail "Export wrote x.jpg"

# ---- File > Print to a PDF --------------------------------------------------------------
# Without printers the print dialog offers its PDF file (print.pdf in the home).
xdotool key ctrl+p
wait_window . 30 >/dev/null || fail "no print dialog came up"
sleep 1
import -window root "$work/print_dialog.png"
keep print_dialog.png
xdotool key Return
wait_until 60 eval '[ "$(stat -c %s "$HOME/print.pdf" 2>/dev/null || echo 0)" -gt 1000 ]'
import -window root "$work/printed.png"
keep printed.png
[ "$(head -c 5 "$HOME/print.pdf" 2>/dev/null)" = "%PDF-" ] && [ "$(stat -c %s "$HOME/print.pdf")" -gt 1000 ] ||
    fail "Print wrote no PDF: $(find "$work" -name '*.pdf')"
# A notice that the painting was printed smaller may follow: Return closes it.
for other in $(xdotool search --all --onlyvisible --pid "$program_pid" --name '.' 2>/dev/null | grep -vx "$window"); do
    xdotool windowfocus --sync "$other" 2>/dev/null
    xdotool key Return
    sleep 1
done

# ---- SIGTERM with the save question up --------------------------------------------------
icon 1
stroke 300 650 700 650
grab unsaved.png
xdotool key ctrl+q
asked() { [ "$(pixel question.png $((WIDTH / 2)) $((HEIGHT / 2)))" != "$(pixel unsaved.png $((WIDTH / 2)) $((HEIGHT / 2)))" ]; }
grab_until question.png 20 asked || fail "no save question came up"
terminate "the save question"
copies=$(ls "$recovered" 2>/dev/null)
echo "recovery copies: ${copies:-none}"
[ -n "$copies" ] || fail "SIGTERM left no recovery copy"
fi

finish_program "new, painted with every tool, layered, ruled, saved, quit, reopened, exported, printed and terminated"
