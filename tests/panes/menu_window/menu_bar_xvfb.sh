#!/usr/bin/env bash
# Runs the menu window program (first argument) in its own X server (Xvfb) and uses
# its menu bar with real X input (xdotool): a click opens File, the arrow keys walk
# to Edit and to the tool list under Tools, Enter chooses a tool, the Ctrl
# shortcuts, F1 and Ctrl+Q reach their commands, and Alt alone takes no keys. The
# program logs what its menus sent; the grabs show the open menus. Exits 77
# (skipped) when no X server can start. VELMORA_SCREENSHOT_DIR=folder keeps the
# grabs as PNG files.
set -u
program=$1
. "$(dirname "$0")/../../support/xvfb_session.sh" 1024x768x24
export VELMORA_MENU_LOG="$work/menu.log"
: >"$VELMORA_MENU_LOG"

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n1)
[ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
at() { echo $((X + $1)) $((Y + $2)); }
# The menus are windows of their own: grab the screen.
grab() { import -window root "$work/$1.png"; [ -n "${VELMORA_SCREENSHOT_DIR:-}" ] && cp "$work/$1.png" "$VELMORA_SCREENSHOT_DIR/"; }
pixel() { convert "$work/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }
# Waits until the log holds the line (up to 5 s).
expect_line() {
    for _ in $(seq 50); do
        grep -qx "$1" "$VELMORA_MENU_LOG" && return 0
        sleep 0.1
    done
    echo "the menus did not send: $1"
    failed=1
    return 1
}
failed=0

sleep 1
grab start
# File is the bar's first title, at the window's top left.
xdotool mousemove $(at 16 10) click 1
sleep 0.7
grab file
# The open menu covers the backdrop below its title.
[ "$(pixel start $((X + 30)) $((Y + 60)))" != "$(pixel file $((X + 30)) $((Y + 60)))" ] ||
    { echo "no menu opened under File"; failed=1; }
# Right to Edit: nothing to undo, so Undo shows disabled.
xdotool key Right
sleep 0.5
grab edit
# Right to Tools, whose first item is the tool list, Right into it: the pencil
# carries the check.
xdotool key Right
sleep 0.3
xdotool key Right
sleep 0.5
grab tools
# Down three times from the first tool reaches the chalk; Enter chooses it.
xdotool key Down Down Down Return
expect_line "document FF000034 4903"
sleep 0.3

# Shortcuts: Ctrl+Shift+S saves as, Ctrl+Z does nothing (Undo was disabled when
# Edit opened), Ctrl+Shift+Z redoes, F1 asks for the manual.
xdotool mousemove $(at 300 250)
xdotool key ctrl+shift+s
expect_line "host save as"
xdotool key ctrl+z ctrl+shift+z F1
expect_line "document FF000008 0"
expect_line "interface FF000020 0"
grep -qx "document FF000007 0" "$VELMORA_MENU_LOG" && { echo "a disabled Undo was sent"; failed=1; }

# Alt (Option) alone is a painting modifier: it does not hand the keyboard to the
# bar, so Down and Enter after it choose nothing.
xdotool key alt
sleep 0.3
xdotool key Down Return
sleep 0.5
grep -qx "host new" "$VELMORA_MENU_LOG" && { echo "Alt handed the keyboard to the menu bar"; failed=1; }

# Open Recent lists the controller's painting.
xdotool mousemove $(at 16 10) click 1
sleep 0.5
xdotool key Down Down Down Right
sleep 0.5
grab recent
xdotool key Escape Escape Escape
sleep 0.3

xdotool key ctrl+q
expect_line quit
for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
wait "$program_pid"
status=$?
program_pid=
[ "$status" = 0 ] || { echo "program exit status $status"; failed=1; }
echo "--- menu log"; cat "$VELMORA_MENU_LOG"
if [ "$failed" != 0 ]; then
    echo "--- program"; cat "$work/program.log"
    exit 1
fi
echo "the menu bar opened its menus and sent their commands"
