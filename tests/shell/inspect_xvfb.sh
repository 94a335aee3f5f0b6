#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server and uses the widget
# inspection as a developer would, with real X input (xdotool): Ctrl+Shift+Alt held
# and a click on the painting open the debugging panel in the middle of the window;
# a name typed into its field and "Name" show the widget found (its name field
# changes); Escape closes the panel and the window is as before. Exits 77 (skipped)
# when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export LANGUAGE=en
mkdir -p "$HOME"
grab() {
    import -window "$window" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && import -window root "$VELMORA_SCREENSHOTS/screen-$1"
}
# Pixels that differ between two grabs inside a rectangle (width height left top).
changed() {
    convert "$work/$1" "$work/$2" -crop "$3x$4+$5+$6" +repage miff:- |
        compare -metric AE -fuzz 6% - null: 2>&1 | cut -d' ' -f1
}
# The colour of one pixel of a grab as "r,g,b".
pixel() { convert "$work/$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }

start_program
xdotool windowfocus --sync "$window"
# The panel: 600 x 450, centred in the window.
px=$(((WIDTH - 600) / 2))
py=$(((HEIGHT - 450) / 2))

xdotool mousemove $((X + 200)) $((Y + HEIGHT - 200))
sleep 1
grab before.png
xdotool keydown ctrl shift alt
sleep 0.3
xdotool click 1
sleep 0.3
xdotool keyup ctrl shift alt
sleep 1.5
grab panel.png
keep panel.png
# The window's own menu bar may stand above the root: the panel's top is its black
# title band's first row, found down its left margin.
top=$(convert "$work/panel.png" -crop "1x$HEIGHT+$((px + 5))+0" +repage txt:- |
    awk -F'[,:]' '/#000000/ { print $2; exit }')
[ -n "$top" ] && py=$top
body=$(pixel panel.png $((px + 5)) $((py + 150)))
echo "panel body at its left margin: $body"
[ "$body" = "160,160,184" ] || fail "Ctrl+Shift+Alt and a click opened no panel"

# A name into the field, then "Name".
xdotool mousemove $((X + px + 150)) $((Y + py + 37)) click 1
sleep 0.5
xdotool type --delay 120 velmora
sleep 0.5
xdotool mousemove $((X + px + 485)) $((Y + py + 37)) click 1
sleep 1.5
grab found.png
keep found.png
names=$(changed panel.png found.png 460 15 $((px + 130)) $((py + 55)))
echo "name field after the search: $names pixels changed"
[ "$names" -gt 20 ] || fail "the search by name showed no other widget"

# The pointer back where it rested before: a brush outline shows where it is.
xdotool mousemove $((X + 200)) $((Y + HEIGHT - 200))
xdotool key Escape
sleep 1.5
grab closed.png
keep closed.png
left=$(changed before.png closed.png 600 450 "$px" "$py")
echo "after Escape: $left pixels differ from before the panel"
[ "$left" -lt 200 ] || fail "Escape did not close the panel"

kill -KILL "$program_pid"
wait "$program_pid" 2>/dev/null
program_pid=
exit "$failed"
