#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server as a German user: the
# splash shows first, then the main window in German (its new painting "Unbenannt",
# the menus "Datei", "Bearbeiten", "Werkzeuge", "Hilfe"). Hilfe > Sprache > English
# (real X input) saves the choice and shows the notice in English; after a restart
# the program is English ("Untitled"). Exits 77 (skipped) when no X server can start.
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export LANG=de_DE.UTF-8 LANGUAGE=de
mkdir -p "$HOME"
choice="$XDG_DATA_HOME/Velmora 2/language.prs"
# The first visible window of the program whose title matches, waiting at most a minute.
window_named() {
    for _ in $(seq 600); do
        w=$(xdotool search --all --onlyvisible --pid "$program_pid" --name "$1" 2>/dev/null | head -n1)
        [ -n "$w" ] && { echo "$w"; return; }
        kill -0 "$program_pid" 2>/dev/null || return
        sleep 0.1
    done
}
quit() {
    kill -TERM "$program_pid"
    for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$program_pid"
    status=$?
    program_pid=
    [ "$status" = 0 ] || fail "the program exited $status"
}
# The mean brightness (0 to 1) of a rectangle of a grab.
brightness() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:; }

"$program" >>"$work/program.log" 2>&1 &
program_pid=$!

# The splash comes first, drawn (not the black of an empty window).
splash=$(window_named '^Splash Screen')
[ -n "$splash" ] || { echo "no splash"; cat "$work/program.log"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$splash")"
import -window root "$work/splash.png"
keep splash.png
lit=$(brightness "$work/splash.png" "${WIDTH}x${HEIGHT}+${X}+${Y}")
echo "splash ${WIDTH} x ${HEIGHT}, mean brightness $lit"
[ "$WIDTH" = 480 ] && [ "$HEIGHT" = 300 ] || fail "the splash is not the splash picture's size"
awk "BEGIN { exit !($lit > 0.05) }" || fail "the splash is not drawn"

# Then the main window, in German.
window=$(window_named '^Unbenannt')
[ -n "$window" ] || { fail "no German main window"; cat "$work/program.log"; exit 1; }
splash_shown() { [ -n "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Splash Screen' 2>/dev/null)" ]; }
for _ in $(seq 100); do
    splash_shown || break
    sleep 0.1
done
splash_shown && fail "the splash stays"
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 1

# Hilfe > Sprache > English.
xdotool mousemove $(at 230 8) click 1
sleep 1
xdotool mousemove $(at 265 97)
sleep 1
xdotool click 1
sleep 1
import -window root "$work/german_menu.png"
keep german_menu.png
xdotool mousemove $(at 470 97)
sleep 0.3
xdotool mousemove $(at 470 143)
sleep 0.5
xdotool click 1
notice=$(window_named '^Message')
sleep 0.5
import -window root "$work/notice.png"
keep notice.png
[ -n "$notice" ] || fail "no notice after choosing English"
saved=$(od -An -tx1 "$choice" 2>/dev/null | tr -d ' \n')
echo "language.prs: $saved"
[ "$saved" = 45004e00 ] || fail "the choice saved is not EN in UTF-16LE without mark or line end"
xdotool key Return
sleep 0.5
quit

# Started again: English, whatever the system's language.
"$program" >>"$work/program.log" 2>&1 &
program_pid=$!
window=$(window_named '^Untitled')
[ -n "$window" ] || fail "no English main window after the restart"
if [ -n "$window" ]; then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    sleep 1
    xdotool mousemove $(at 20 8) click 1
    sleep 1
    import -window root "$work/english_menu.png"
    keep english_menu.png
    xdotool key Escape
fi
quit

if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "splash, German menus, English chosen and noticed, English after the restart"
