#!/usr/bin/env bash
# Runs the program in its own X server (Xvfb) and drives it with real X input
# (xdotool): a click, a Control-click, a Command-click, a drag, the wheel, typed
# text and key chords. The program's event log (VELMORA_EVENT_LOG) shows what
# reached the window's event operations; a grab of the window shows what it drew.
# Then the window tests of the application test program (second argument) and the
# backdrop window tests of the widget test program (third) run on the same server,
# reading back the screen's pixels. Exits 77 (skipped) when no X server can start.
set -u
program=$1
app_tests=${2:-}
widget_tests=${3:-}
. "$(dirname "$0")/../../support/xvfb_session.sh" 1280x900x24
export VELMORA_EVENT_LOG="$work/events.log"
# A home of its own: a recovery notice left by another run would take the input.
program_home

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=$(program_window 20)
[ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; exit 1; }
# Input waits until the window has taken its menu bar's height (its second size):
# before that the content moves under the pointer, and a busy start-up can miss it.
for _ in $(seq 50); do
    [ "$(grep -c '^Size' "$VELMORA_EVENT_LOG" 2>/dev/null)" -ge 2 ] && break
    sleep 0.1
done
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$window")"
# Without a window manager the window has no frame: its corner is the content's.

xdotool mousemove $(at 100 50) click 1
xdotool mousemove $(at 120 60) keydown super click 1 keyup super # Control-click
xdotool mousemove $(at 130 70) keydown ctrl click 1 keyup ctrl   # Command-click
xdotool mousemove $(at 200 100) mousedown 1 mousemove $(at 230 120) mousemove $(at 260 140) mouseup 1
xdotool mousemove $(at 300 200) click 4 click 5
# é and the emoji are on no key of this layout (and this server ignores xmodmap),
# so xdotool maps a spare key to each for a moment. A busy program reads that key
# after the map is put back and loses the character: the typing waits until the
# strokes above are drawn, and goes slowly.
sleep 1.5
xdotool type --delay 150 'Hé!😀'
xdotool key ctrl+shift+z alt+a Escape Up F1
sleep 0.5
# F1 opens the manual; where none is installed, an alert over the window says so.
alert=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | grep -vx "$window" | head -n1)
if [ -n "$alert" ]; then
    xdotool key Return
    sleep 0.5
fi
[ -n "${VELMORA_SCREENSHOT:-}" ] && import -window root "$VELMORA_SCREENSHOT"
# What the window shows: the program's root draws a new painting over the whole
# window, its paper light (red channel at least #E0) at the centre, not the plain grey
# of a window without a drawn root.
grab() { import -window "$window" "$work/window.png"; }
pixel() { convert "$work/window.png" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }
light() { [ -n "$1" ] && [ $((16#${1:1:2})) -ge $((16#E0)) ]; }
# Grabs until the pixel is light (at most five seconds: a slow build draws late).
grab_until() {
    for _ in $(seq 20); do
        grab
        light "$(pixel "$1" "$2")" && return 0
        sleep 0.25
    done
    return 1
}
grab_until $((WIDTH / 2)) $((HEIGHT / 2))
centre=$(pixel $((WIDTH / 2)) $((HEIGHT / 2)))
# Resized, the root takes the new size and draws it: the paper shows at the top
# right, clear of the panes (at this height the tool settings reach the middle).
xdotool windowsize "$window" 700 450
grab_until 660 60
resized=$(pixel 660 60)
middle=$(pixel 350 225)

# The clicks and the drag painted, so the quit asks whether to save the painting
# first (its dialog waits for the painter); a clean quit without changes is the
# program test's. Quitting without the question would lose the painting.
kill -TERM "$program_pid"
for _ in $(seq 40); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.25; done
status=0
if kill -0 "$program_pid" 2>/dev/null; then
    # The question is a prompt drawn in the middle of the window.
    grab
    [ "$(pixel 350 225)" != "$middle" ] || { echo "the program neither quit nor asked to save"; status=1; }
    kill -KILL "$program_pid"
    wait "$program_pid" 2>/dev/null
else
    wait "$program_pid"
    status=$?
fi
program_pid=
log="$work/events.log"
failed=0
expect() {
    if ! grep -qx -- "$1" "$log"; then
        echo "missing: $1"
        failed=1
    fi
}
refuse() {
    if grep -qx -- "$1" "$log"; then
        echo "unexpected: $1"
        failed=1
    fi
}
# The menu bar sits above the root: the root's coordinates start below it.
bar=$(sed -n 's/^LButtonDown 100 \([0-9]*\) .*/\1/p' "$log" | head -n1)
bar=$((50 - ${bar:-50}))
expect "LButtonDown 100 $((50 - bar)) 0 0"
expect "LButtonUp 100 $((50 - bar)) 0 0"
expect "RButtonDown 120 $((60 - bar)) 0 0" # Control (Meta) with a click is a right click
expect "RButtonUp 120 $((60 - bar)) 0 0"
refuse "LButtonDown 120 $((60 - bar)) 0 0"
expect "LButtonDown 130 $((70 - bar)) 0 0" # Command (Ctrl) keeps the left button
expect "LButtonDown 200 $((100 - bar)) 0 0"
# Moves while the button is held (Qt may merge them) end where the button comes up.
sed -n "/^LButtonDown 200 $((100 - bar)) /,/^LButtonUp 260 $((140 - bar)) /p" "$log" |
    grep -q "^MouseMove 260 $((140 - bar)) " || { echo "no drag moves"; failed=1; }
expect "LButtonUp 260 $((140 - bar)) 0 0"
# A notch is 180 wheel units, away from the user positive.
expect "Wheel 0 180 300 $((200 - bar))"
expect "Wheel 0 -180 300 $((200 - bar))"
# Text in order: H with Shift, é, ! with Shift, and the two UTF-16 units of U+1F600.
grep '^KeyDown' "$log" | head -n5 | cut -d' ' -f1,2 | tr '\n' '|' |
    grep -qx 'KeyDown 72|KeyDown 233|KeyDown 33|KeyDown 55357|KeyDown 56832|' ||
    { echo "typed text wrong"; failed=1; }
expect "KeyDown 72 0 512 0" # with Shift
# Command-Shift-Z (Redo) and F1 (Help) are the menus' shortcuts: the menu bar takes them.
expect "KeyDown 97 0 2048 0"  # Option-A
expect "KeyDown 27 0 0 0"     # Escape once
expect "KeyDown -254 0 0 0"   # up arrow
[ "$(grep -c '^KeyDown 27 ' "$log")" = 1 ] || { echo "Escape not delivered exactly once"; failed=1; }
if ! light "$centre"; then
    echo "the window does not show the painting: centre $centre"
    failed=1
fi
if ! light "$resized"; then
    echo "the resized window does not show the painting: top right $resized"
    failed=1
fi
if [ "$status" != 0 ]; then
    echo "program exit status $status"
    failed=1
fi
if [ "$failed" != 0 ]; then
    echo "--- event log"; cat "$log"
    echo "--- program"; cat "$work/program.log"
    exit 1
fi
echo "all input arrived"
if [ -n "$app_tests" ]; then
    "$app_tests" --gtest_filter='CMacWindow.*' || exit 1
fi
if [ -n "$widget_tests" ]; then
    "$widget_tests" --gtest_filter='CBackdropWindowRoot.*' || exit 1
fi
