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

start_window_program VELMORA_MENU_LOG
# The menus are windows of their own: grabs are of the screen.
pixel() { convert "$work/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }
failed=0

sleep 1
screen_grab start
# File is the bar's first title, at the window's top left.
xdotool mousemove $(at 16 10) click 1
sleep 0.7
screen_grab file
# The open menu covers the backdrop below its title.
[ "$(pixel start $((X + 30)) $((Y + 60)))" != "$(pixel file $((X + 30)) $((Y + 60)))" ] ||
    { echo "no menu opened under File"; failed=1; }
# Right to Edit: nothing to undo, so Undo shows disabled.
xdotool key Right
sleep 0.5
screen_grab edit
# Right to Tools, whose first item is the tool list, Right into it: the pencil
# carries the check.
xdotool key Right
sleep 0.3
xdotool key Right
sleep 0.5
screen_grab tools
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
screen_grab recent
xdotool key Escape Escape Escape
sleep 0.3

xdotool key ctrl+q
expect_line quit
finish_window_program "the menu bar opened its menus and sent their commands"
