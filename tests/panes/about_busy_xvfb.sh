#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) as a new user
# would, with real X input (xdotool) through the in-window menu bar: a stroke is
# painted, Help > About shows the about box over a blurred picture of the painting
# (grabbed), the close panel glows under the pointer and closes the box on a click,
# Escape closes it too; Tools > Tracing > Load Tracing Image loads a large picture
# while the busy pane shows (grabbed while it is up), and the picture shows after.
# Then once more in German: the about box in the test language.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps
# the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home
# A large picture, so that loading it takes a moment even in an optimised build.
convert -size 4000x3000 xc: -sparse-color Bilinear '0,0 red 3999,0 yellow 0,2999 blue 3999,2999 green' \
    +noise Gaussian "$work/tracing.png"

start() {
    x_server_ready
    "$program" >>"$work/program.log" 2>&1 &
    program_pid=$!
    window=$(timeout 60 xdotool search --all --sync --onlyvisible --pid "$program_pid" --name "$1" | head -n1)
    [ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; exit 1; }
    # Input goes to the main window once the splash over it has gone.
    for _ in $(seq 600); do
        [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Splash Screen' 2>/dev/null)" ] && break
        sleep 0.1
    done
    eval "$(xdotool getwindowgeometry --shell "$window")"
    sleep 1
}
# The pointer rests on the window's menu bar, where no brush outline is drawn.
rest() {
    xdotool mousemove $(at 900 8)
    sleep 0.8
}
grab() {
    import -window "$window" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
}
differing() { compare -metric AE -fuzz 2% "$work/$1" "$work/$2" null: 2>&1 | cut -d' ' -f1; }
# The standard deviation (0 to 1) and the darkest value of a rectangle of a grab.
spread() { convert "$work/$1" -crop "$2" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:; }
darkest() { convert "$work/$1" -crop "$2" +repage -colorspace Gray -format '%[fx:minima]' info:; }
alerts() { xdotool search --all --onlyvisible --pid "$program_pid" --name '^Error' 2>/dev/null | wc -l; }
# Ctrl+Q, and "n" in the save prompt: the painting is not kept.
quit() {
    # The keys may still go to the closed file dialog: back to the main window.
    xdotool windowfocus --sync "$window" 2>/dev/null
    sleep 0.3
    xdotool key ctrl+q
    sleep 1
    xdotool key n
    for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "the program did not end"
        kill -KILL "$program_pid"
    fi
    wait "$program_pid"
    local status=$?
    program_pid=
    [ "$status" = 0 ] || fail "the program exited $status"
}
# The about box of a run: Help (x of its title) > About, the last item.
about() {
    click "$1" 32
    click $(($1 + 44)) 184
    sleep 1
}
# The close panel's middle: the column of panels is centred on the window's height.
close_x() { echo $((WIDTH / 2 + 240)); }
close_y() { echo $((HEIGHT / 2 + 201)); }

# ---- English ------------------------------------------------------------------------
start '^Untitled'
stroke 280 620 620 700
rest
grab painted.png
stroke_area="300x80+300+620"
about 546
grab about.png
[ "$(alerts)" = 0 ] || fail "an alert came up with the about box"
# The title panel, right of the centre, framed on light paper.
[ "$(pixel about.png $((WIDTH / 2 + 200)) $((HEIGHT / 2 - 205)))" != "$(pixel painted.png $((WIDTH / 2 + 200)) $((HEIGHT / 2 - 205)))" ] ||
    fail "no panel column right of the centre"
# The painting behind is blurred: the stroke's crisp edges and the paper's grain are
# gone, its colour is still there.
before=$(spread painted.png "$stroke_area")
after=$(spread about.png "$stroke_area")
echo "spread over the stroke: painting $before, about box $after"
awk "BEGIN { exit !($after < $before / 2) }" || fail "the painting behind the about box is not blurred"
blue=$(convert "$work/about.png" -crop "$stroke_area" +repage -format '%[fx:mean.b - mean.r]' info:)
awk "BEGIN { exit !($blue > 0.02) }" || fail "the stroke's colour is not in the blurred picture"

# The close panel glows under the pointer, and a click on it closes the box.
xdotool mousemove $(at $(close_x) $(close_y))
sleep 1
grab hover.png
[ "$(pixel hover.png $(($(close_x) - 150)) $(close_y))" != "$(pixel about.png $(($(close_x) - 150)) $(close_y))" ] ||
    fail "the close panel does not glow under the pointer"
xdotool click 1
sleep 1
rest
grab closed.png
n=$(differing painted.png closed.png)
echo "after Close: $n pixels differ from the painting"
[ "$n" -lt 50 ] || fail "the about box did not close"
# Escape closes it too.
about 546
xdotool key Escape
sleep 1
rest
grab escaped.png
n=$(differing painted.png escaped.png)
echo "after Escape: $n pixels differ from the painting"
[ "$n" -lt 50 ] || fail "Escape did not close the about box"

# Tools > Tracing > Load Tracing Image…, the picture chosen in the file dialog; the
# busy pane shows in the middle while it loads.
click 504 32
xdotool mousemove $(at 540 204)
sleep 0.8
xdotool mousemove $(at 640 204)
sleep 0.3
click 760 204
# The path typed once the file dialog is up; grabs from then until the busy pane
# shows (for two and a half minutes at most: a busy machine decodes slowly).
file_dialog "$work/tracing.png"
middle="120x16+$((WIDTH / 2 - 60))+$((HEIGHT / 2 - 8))"
seen=0
deadline=$((SECONDS + 150))
while [ "$SECONDS" -lt "$deadline" ]; do
    import -window "$window" "$work/busy_probe.png"
    if awk "BEGIN { exit !($(darkest busy_probe.png "$middle") < 0.3) }"; then
        seen=1
        cp "$work/busy_probe.png" "$work/busy.png"
        [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/busy.png" "$VELMORA_SCREENSHOTS/busy.png"
        break
    fi
done
[ "$seen" = 1 ] || fail "the busy pane did not show while the tracing picture loaded"
rest
# Grabbed until the picture shows and the busy pane has gone.
traced() {
    [ "$(differing painted.png traced.png)" -gt 10000 ] && awk "BEGIN { exit !($(darkest traced.png "$middle") > 0.3) }"
}
grab_until traced.png 150 traced
[ "$(alerts)" = 0 ] || fail "an alert came up with the tracing picture"
n=$(differing painted.png traced.png)
echo "after the tracing picture: $n pixels differ from the painting"
[ "$n" -gt 10000 ] || fail "the tracing picture does not show after loading"
awk "BEGIN { exit !($(darkest traced.png "$middle") > 0.3) }" || fail "the busy pane stayed after loading"
quit

# ---- German ---------------------------------------------------------------------------
export LANG=de_DE.UTF-8 LANGUAGE=de
start '^Unbenannt'
stroke 280 620 620 700
rest
grab painted_de.png
about 585
grab about_de.png
[ "$(alerts)" = 0 ] || fail "an alert came up with the German about box"
[ "$(pixel about_de.png $((WIDTH / 2 + 200)) $((HEIGHT / 2 - 205)))" != "$(pixel painted_de.png $((WIDTH / 2 + 200)) $((HEIGHT / 2 - 205)))" ] ||
    fail "no German about box"
xdotool key Return
sleep 1
rest
grab closed_de.png
n=$(differing painted_de.png closed_de.png)
[ "$n" -lt 50 ] || fail "Return did not close the German about box"
quit

if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "the about box showed over the blurred painting and closed; the busy pane showed while a tracing picture loaded"
