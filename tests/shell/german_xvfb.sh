#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server as a German user, with
# real X input (xdotool). Edit > Preferences in the menu bar: a click on each item but
# Full Screen changes its check mark, and after a restart each shows as it was left.
# Ctrl+P shows the toolkit's print dialog in German (its title "Drucken"). Grabs of the
# German menus, the open dialog, the new-painting dialog, the layer information pane
# and the paper controls are kept to look at (their texts are checked by the panes'
# tests). Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder
# keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANG=de_DE.UTF-8 LANGUAGE=de

# The first visible window of the program whose title matches, waiting at most the
# seconds of the second argument (20).
window_named() {
    for _ in $(seq $((${2:-20} * 10))); do
        w=$(xdotool search --all --onlyvisible --pid "$program_pid" --name "$1" 2>/dev/null | head -n1)
        [ -n "$w" ] && { echo "$w"; return; }
        kill -0 "$program_pid" 2>/dev/null || return
        sleep 0.1
    done
}
# Waits until no visible window of the program other than the main one is left.
others_gone() {
    for _ in $(seq 100); do
        [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '.' 2>/dev/null | grep -vx "$window")" ] &&
            return 0
        sleep 0.1
    done
    return 1
}
start() {
    x_server_ready
    local since
    since=$(program_log_size)
    "$program" >>"$work/program.log" 2>&1 &
    program_pid=$!
    window=$(window_named '^Unbenannt' 60)
    [ -n "$window" ] || no_program_window "no German main window" "$since"
    for _ in $(seq 100); do
        [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Splash Screen' 2>/dev/null)" ] && break
        sleep 0.1
    done
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool windowfocus --sync "$window"
}
shot() {
    import -window root "$work/$1"
    keep "$1"
}
# Pixels that differ between two grabs of the screen inside a rectangle (w h x y of
# the window).
changed() {
    convert "$work/$1" "$work/$2" -crop "$3x$4+$((X + $5))+$((Y + $6))" +repage miff:- |
        compare -metric AE -fuzz 6% - null: 2>&1 | cut -d' ' -f1
}
# Bearbeiten > Einstellungen in the menu bar, left open; its rows are 22 px apart
# (the last, Glattes Neuzeichnen, on row 368 of the window), two separators between.
preferences() {
    click 90 8
    xdotool mousemove $(at 120 189)
    sleep 1.2
}
close_menus() {
    xdotool key Escape
    sleep 0.3
    xdotool key Escape
    sleep 0.5
}
# The check column of a row of the submenu (right of the Edit menu) at window row y.
check_of() { echo "120 20 330 $(($1 - 10))"; }
# The rows of the items, Full Screen (324) left out: its window has no menu bar.
rows="189 211 232 256 278 300 346 368"

# ---- first run -----------------------------------------------------------------------
start
sleep 1
click 90 8
shot edit_menu.png
close_menus
# The toolkit's print dialog, in German.
xdotool key ctrl+p
dialog=$(window_named '^Drucken')
[ -n "$dialog" ] || fail "Ctrl+P showed no German print dialog ($(xdotool search --all --onlyvisible --pid "$program_pid" --name '.' getwindowname %@ 2>/dev/null | tr '\n' ' '))"
shot print.png
xdotool key Escape
others_gone || { xdotool key Escape; others_gone; }

# The open dialog, the new-painting dialog, the layer information and paper panes.
xdotool windowfocus --sync "$window"
xdotool key ctrl+o
for _ in $(seq 100); do
    [ -n "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '.' 2>/dev/null | grep -vx "$window")" ] && break
    sleep 0.1
done
sleep 1
shot open.png
xdotool key Escape
others_gone || fail "Escape left the open dialog"
xdotool windowfocus --sync "$window"
xdotool key ctrl+n
sleep 2
shot new_painting.png
click 396 739
sleep 1
xdotool mousemove $(at 1000 438) click 1
sleep 1.5
shot layer_info.png
click 806 514
sleep 1.5
shot paper.png
xdotool key Escape
sleep 1

xdotool windowfocus --sync "$window"
preferences
shot prefs_0.png
# Each item clicked changes its check mark (the menu is opened again to show it).
previous=prefs_0.png
i=0
for y in $rows; do
    i=$((i + 1))
    click 480 "$y"
    preferences
    shot "prefs_$i.png"
    n=$(changed "$previous" "prefs_$i.png" $(check_of "$y"))
    echo "the item on row $y clicked: $n pixels of its check mark changed"
    [ "$n" -gt 10 ] || fail "the item on row $y did not change"
    previous="prefs_$i.png"
done
close_menus
last=$previous

xdotool key ctrl+q
sleep 1
xdotool key n
ended "first quit" || fail "the first run ended with status $?"

# ---- second run: the items as they were left ---------------------------------------------
start
sleep 1
preferences
shot prefs_again.png
close_menus
for y in $rows; do
    n=$(changed "$last" prefs_again.png $(check_of "$y"))
    [ "$n" -lt 5 ] || fail "after the restart the item on row $y shows another state ($n pixels)"
done
terminate "the second run"

finish_program "German print dialog; every preference item turns and is kept"
