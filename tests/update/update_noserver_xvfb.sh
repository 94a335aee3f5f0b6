#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with no update
# server set up, with real X input (xdotool): Help > Check for Updates opens the
# update pane, which says at once that no update server is set up (the failure band
# shows) and offers no download-page button, only Close (grabbed). Exits 77
# (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
mkdir -p "$HOME/Documents"
unset VELMORA_UPDATE_SERVER
start_program
count_colour() {
    convert "$work/$1" -fuzz "$3" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:
}

grab start.png
keep start.png
# Help > Check for Updates.
click 546 32
click 600 "${HELP_CHECK_Y:-165}"
sleep 2.5
xdotool mousemove $(at 900 8)
sleep 0.5
grab noserver.png
keep noserver.png
n=$(compare -metric AE -fuzz 2% "$work/start.png" "$work/noserver.png" null: 2>&1 | cut -d' ' -f1)
echo "the update pane changed $n pixels"
[ "${n:-0}" -gt 20000 ] || fail "no update pane"
band=$(count_colour noserver.png '#E4A394' 3%)
echo "pixels of the failure band: $band"
[ "${band:-0}" -gt 5000 ] || fail "the pane does not show the failure"
# The download-page button's face; a few pixels of that colour are elsewhere.
button=$(count_colour noserver.png '#D8D2C4' 2%)
echo "pixels of a download-page button: $button"
[ "${button:-0}" -lt 1000 ] || fail "the pane offers the download page without a server"

xdotool key Escape
sleep 0.5
quit_program
finish_program "without a server the update pane said so and offered nothing to contact one"
