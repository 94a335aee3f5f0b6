#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and quits with
# a modified painting as a person would, with real X input (xdotool): Ctrl+Q shows
# the save prompt (grabbed), Escape keeps the program and the painting; Ctrl+Q then
# "n" exits 0 without writing; in a new run Ctrl+Q then "y" brings the Save As
# dialog, the typed name is saved and the program exits, and the file opens again
# with the stroke. Exits 77 (skipped) when no X server can start.
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home
mkdir -p "$work/paintings"
painting="$work/paintings/Lighthouse.vlm"

grab() {
    import -window "$window" "$work/$1"
    mogrify -fill black -draw "$(in_window_bar "$WIDTH" 19)" -draw "$(layer_stack "$WIDTH" "$HEIGHT")" \
        -draw "$(tool_panes "$HEIGHT")" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
}

start_program
pencil_stroke
grab painted.png
# Ctrl+Q: the save prompt comes up in the middle of the window.
xdotool key ctrl+q
sleep 1
grab prompt.png
cx=$((WIDTH / 2))
cy=$((HEIGHT / 2))
[ "$(pixel prompt.png $cx $cy)" != "$(pixel painted.png $cx $cy)" ] || fail "no save prompt"
# Escape keeps the program and the painting.
xdotool key Escape
sleep 1.5
kill -0 "$program_pid" 2>/dev/null || fail "Escape ended the program"
rest
grab kept.png
n=$(differing_grabs painted.png kept.png)
echo "after Escape: $n pixels differ from the painting"
[ "$n" = 0 ] || fail "the painting changed after Escape"
# Ctrl+Q, then "n": the program ends at once, writing nothing.
quit_program n
[ -z "$(ls -A "$work/paintings")" ] || fail "\"n\" wrote a file: $(ls "$work/paintings")"

# A new run: paint, Ctrl+Q, "y": Save As, the typed name is saved, the program ends.
start_program
pencil_stroke
grab painted2.png
xdotool key ctrl+q
sleep 1
xdotool key y
type_path "$painting"
ended "y" || fail "the run ended with status $? after y"
[ -s "$painting" ] || fail "\"y\" saved no painting"

# The saved painting opens with its stroke.
start_program
menu 20 55 51
type_path "$painting"
rest
grab reopened.png
n=$(differing_grabs painted2.png reopened.png)
echo "reopened: $n pixels differ from the painting before saving"
[ "$n" = 0 ] || fail "the reopened painting differs from the saved one"
# File > Quit (the keys may stay with the closed file dialog): nothing to ask.
menu 20 46 235
ended "reopened" || fail "the last run ended with status $?"

finish_program "the save prompt kept, discarded and saved the painting as answered"
