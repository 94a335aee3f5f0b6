#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server and uses the menus
# inside its window with real X input: a click on the bar's Tools opens its popup,
# Down and Right open the tool list, Left closes it again, Down twice reaches Actual
# Size and Enter chooses it; a click on the zoom read-out and typing 150 with Enter
# zooms to 150 %; Tools > Actual Size from the window's menu bar brings back 100 %.
# The grabs are compared where the popups and the read-out lie. Exits 77 (skipped)
# when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../../support/xvfb_session.sh" 1280x1024x24
program_home

"$program" >>"$work/program.log" 2>&1 &
program_pid=$!
window=$(program_window 60)
[ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
# The popups are drawn inside the window, the OS menus are windows of their own.
grab() {
    import -window root "$work/$1.png"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1.png" "$VELMORA_SCREENSHOTS/"
    return 0
}
# Pixels that differ between two grabs in a rectangle (w h x y, window coordinates).
differ() {
    convert "$work/$1.png" "$work/$2.png" -crop "$3x$4+$((X + $5))+$((Y + $6))" +repage miff:- |
        compare -metric AE -fuzz 2% - null: 2>&1 | cut -d' ' -f1
}
sleep 3
xdotool mousemove $(at 700 600)
sleep 0.5
grab start

# The bar sits centred at the top: Tools at (503, 32), the read-out at (382, 32).
xdotool mousemove $(at 503 32) click 1
sleep 0.8
grab tools
[ "$(differ start tools 190 230 490 50)" -gt 1000 ] || fail "no popup under Tools"
xdotool key Down Right
sleep 0.6
xdotool key Down Down
sleep 0.6
grab tool_list
[ "$(differ tools tool_list 120 300 700 50)" -gt 1000 ] || fail "Right opened no tool list"
xdotool key Left
sleep 0.5
grab back
[ "$(differ tools back 120 300 700 50)" -lt 200 ] || fail "Left left the tool list open"
xdotool key Down Down Return
sleep 0.8
grab chosen
[ "$(differ start chosen 190 230 490 50)" -lt 500 ] || fail "Enter left the popup open"

# The zoom read-out takes 150.
xdotool mousemove $(at 382 32) click 1
sleep 0.6
xdotool type 150
xdotool key Return
sleep 1
grab zoomed
[ "$(differ start zoomed 44 16 362 24)" -gt 20 ] || fail "the read-out did not change"

# The same command from the window's menu bar: Tools > Actual Size.
xdotool mousemove $(at 97 8) click 1
sleep 0.8
grab os_menu
xdotool mousemove $(at 139 75) click 1
sleep 1
xdotool mousemove $(at 700 600)
sleep 0.5
grab actual
[ "$(differ start actual 44 16 362 24)" -lt 20 ] || fail "Actual Size from the menu bar did not give 100 %"

kill -TERM "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
program_pid=
exit $failed
