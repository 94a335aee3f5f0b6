#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server and checks, with real X
# input (xdotool), that the settings survive a restart: the interface sounds are
# switched off in Edit > Preferences, "2" chooses the pencil and Shift+Right five
# times widens it, a stroke is painted, Ctrl+S saves the painting and Ctrl+Q quits.
# Started again: a stroke without any choice is the same wide pencil line, the sounds
# item is unchecked and the painting is in File > Open Recent (grabs of the open
# menus). Then Ctrl+P shows the print dialog, Escape closes it and the quit ends
# cleanly. Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder
# keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
mkdir -p "$work/paintings"
painting="$work/paintings/Harbour.vlm"
settings="$XDG_CONFIG_HOME/Quorvane/Velmora 2/Velmora.prs"

start() {
    x_server_ready
    "$program" >>"$work/program.log" 2>&1 &
    program_pid=$!
    window=$(program_window 60)
    [ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$window")"
    sleep 2
    xdotool windowfocus --sync "$window"
}
# The pointer rests beside the window, where no brush outline is drawn.
rest() {
    xdotool mousemove $((X + WIDTH + 60)) $((Y + 300))
    sleep 0.8
}
key() {
    xdotool key --window "$window" "$@"
    sleep 0.4
}
# The window's part of the screen, with the menus that open over it.
grab() {
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
}
# Pixels of the rectangle (w h x y) where two grabs differ by more than a trace.
changed() {
    convert "$work/$1" "$work/$2" -crop "$3x$4+$5+$6" +repage miff:- |
        compare -metric AE -fuzz 6% - null: 2>&1 | cut -d' ' -f1
}
# Edit > Preferences, open (left open for a grab).
preferences() {
    click 55 8
    xdotool mousemove $(at 104 189)
    sleep 1.2
}
# File > Open Recent, open.
recent() {
    click 20 8
    xdotool mousemove $(at 72 63)
    sleep 1.2
}
close_menus() {
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    sleep 0.5
}
# The check mark column of the preferences submenu, and the recent submenu.
sounds_check="30 22 296 168"
recent_menu="420 60 364 50"

# ---- first run -----------------------------------------------------------------------
start
[ -e "$settings" ] && fail "a settings file before the first quit"
preferences
grab prefs_on.png
click 370 179
preferences
grab prefs_off.png
close_menus
n=$(changed prefs_on.png prefs_off.png $sounds_check)
echo "sounds switched off: $n pixels of the check mark changed"
[ "$n" -gt 10 ] || fail "the sounds item did not change"

rest
grab_settled blank1.png || fail "first run: the window did not settle"
key 2
stroke 300 300 900 300
for _ in 1 2 3 4 5; do key shift+Right; done
stroke 300 500 900 500
rest
grab_settled painted1.png || fail "first run: the strokes did not settle"
narrow=$(changed blank1.png painted1.png 500 80 350 260)
wide=$(changed blank1.png painted1.png 500 80 350 460)
echo "first run: the pencil line covers $narrow pixels, widened $wide pixels"
[ "$wide" -gt "$narrow" ] || fail "Shift+Right did not widen the pencil"

# The menus closed (no window of the program's but its main one), Ctrl+S, and the
# path typed into the file dialog that comes up.
alone() { [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name . 2>/dev/null | grep -vx "$window")" ]; }
wait_until 20 alone || fail "a menu stayed open"
key ctrl+s
file_dialog "$painting"
wait_file "$painting" || fail "the painting was not saved"
wait_until 20 alone || fail "a dialog stayed open after saving"
recent
grab recent1.png
close_menus
key ctrl+q
ended "first quit" || fail "the first run ended with status $?"
[ -s "$settings" ] || fail "no settings file after the quit"
[ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$settings" "$VELMORA_SCREENSHOTS/Velmora.prs"

# ---- second run ----------------------------------------------------------------------
start
rest
grab_settled blank2.png || fail "second run: the window did not settle"
stroke 300 500 900 500
rest
grab_settled painted2.png || fail "second run: the stroke did not settle"
again=$(changed blank2.png painted2.png 500 80 350 460)
echo "second run: a stroke without a choice covers $again pixels"
[ "$again" -gt $((narrow + (wide - narrow) / 2)) ] || fail "the pencil's size did not come back ($again pixels, not $wide)"
# Left of the layer stack, whose thumbnail holds both runs' strokes.
n=$(changed painted1.png painted2.png 590 120 250 440)
echo "second run: $n pixels of the line differ from the first run's"
[ "$n" -lt 20 ] || fail "the second run's line is not the first run's pencil line"
preferences
grab prefs_again.png
close_menus
n=$(changed prefs_off.png prefs_again.png $sounds_check)
echo "second run: $n pixels of the sounds check differ from the switched-off item"
[ "$n" -lt 5 ] || fail "the sounds item is checked again"
recent
grab recent2.png
close_menus
n=$(changed recent1.png blank2.png $recent_menu)
[ "$n" -gt 100 ] || fail "no recent menu in the first run's grab"
n=$(changed recent1.png recent2.png $recent_menu)
echo "second run: $n pixels of the recent menu differ from the first run's"
[ "$n" -lt 5 ] || fail "the painting is not first in the recent menu"

# Ctrl+P: the print dialog; Escape closes it and the program goes on.
rest
key ctrl+p
dialog=$(wait_window '^Print' 30)
[ -n "$dialog" ] || fail "Ctrl+P showed no print dialog"
sleep 1
import -window root "$work/print.png"
[ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/print.png" "$VELMORA_SCREENSHOTS/print.png"
xdotool key Escape
wait_until 20 eval '[ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name "^Print" 2>/dev/null)" ]' ||
    fail "Escape left the print dialog open"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended with the print dialog"
ls "$HOME"/*.pdf >/dev/null 2>&1 && fail "the cancelled print wrote a file"
# Ctrl+Q, then "n" (do not save the stroke): a clean end after printing was set up.
xdotool windowfocus --sync "$window"
xdotool key ctrl+q
sleep 1
grab quit_prompt.png
xdotool key n
ended "second quit" || fail "the second run ended with status $?"

if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "the settings came back after a restart and the print dialog opened and closed"
