#!/usr/bin/env bash
# Runs the splash program (first argument) in its own X server (Xvfb) as a user would
# start the painting program: the splash window appears at once, centred on the
# screen, without title bar or frame, showing its picture with the program's name
# and a line of text over it; it goes away once 2000 ms have passed and the program
# runs on (its heartbeat comes back). The screen is grabbed while the splash shows.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOT_DIR=folder keeps
# the grab as a PNG file.
set -u
program=$1
. "$(dirname "$0")/../../../support/xvfb_session.sh" 1280x900x24
failed=0

start_window_program VELMORA_SPLASH_LOG

# Centred on the 1280 x 900 screen: the layout's 480 x 300 at (400, 300).
[ "$X $Y $WIDTH $HEIGHT" = "400 300 480 300" ] || fail "the splash is at $X $Y, $WIDTH x $HEIGHT"
# A splash window (window managers give those no title bar or frame) that asks for
# no decorations, if it says anything about them at all.
type=$(xprop -id "$window" _NET_WM_WINDOW_TYPE)
echo "$type" | grep -q _NET_WM_WINDOW_TYPE_SPLASH || fail "not a splash window: $type"
hints=$(xprop -id "$window" _MOTIF_WM_HINTS)
if ! echo "$hints" | grep -q "not found"; then
    decorations=$(echo "$hints" | sed -n 's/.*= *\([^,]*\), *\([^,]*\), *\([^,]*\).*/\3/p')
    [ "$decorations" = "0x0" ] || fail "the window asks for decorations: $hints"
fi

# The screen while the splash shows, the picture drawn (its lower left is dark).
grab() { import -window root "$work/screen.png"; }
pixel() { convert "$work/screen.png" -crop "1x1+$((X + $1))+$((Y + $2))" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1; }
sum() { local c=$1; echo $((16#${c:1:2} + 16#${c:3:2} + 16#${c:5:2})); }
for _ in $(seq 20); do
    grab
    c=$(pixel 10 290)
    [ -n "$c" ] && [ "$(sum "$c")" -lt 120 ] && [ "$(sum "$c")" -gt 30 ] && break
    sleep 0.05
done
[ -n "${VELMORA_SCREENSHOT_DIR:-}" ] && cp "$work/screen.png" "$VELMORA_SCREENSHOT_DIR/splash.png"
# Light pixels in a region of the window: the letters of a text.
light() {
    convert "$work/screen.png" -crop "$3x$4+$((X + $1))+$((Y + $2))" -colorspace Gray -threshold 62% \
        -format '%[fx:round(mean*w*h)]' info:
}
title=$(light 28 190 230 60)
note=$(light 30 248 200 24)
empty=$(light 300 230 150 60)
[ "$title" -gt 800 ] || fail "the title is not drawn ($title light pixels)"
[ "$note" -gt 150 ] || fail "the note is not drawn ($note light pixels)"
[ "$empty" -lt 10 ] || fail "light pixels where no text is ($empty)"
# The painted bands of the picture: ochre on the right.
band=$(pixel 380 80)
[ $((16#${band:1:2})) -gt $((16#${band:5:2} + 60)) ] || fail "no ochre band at (380, 80): $band"

# Gone once 2000 ms have passed, after which the program runs on and quits.
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    fail "the program did not go on after the splash"
else
    wait "$program_pid" || fail "the program failed: $(cat "$work/program.log")"
fi
program_pid=
grep -qx "opened 400 300 880 600" "$VELMORA_SPLASH_LOG" || fail "opened elsewhere: $(cat "$VELMORA_SPLASH_LOG")"
shown=$(sed -n 's/^closed //p' "$VELMORA_SPLASH_LOG")
[ -n "$shown" ] && [ "$shown" -ge 2000 ] || fail "closed after ${shown:-no} ms"
grep -qx heartbeat "$VELMORA_SPLASH_LOG" || fail "the heartbeat did not come back"
[ "$failed" = 0 ] || { cat "$work/program.log"; exit 1; }
echo "splash at $X $Y ($WIDTH x $HEIGHT), shown $shown ms; title $title, note $note light pixels"
