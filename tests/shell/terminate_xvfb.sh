#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and ends it with
# SIGTERM (as a logout or shutdown does) while a box is open, with real X input
# (xdotool): a stroke, Ctrl+Q brings the save question, SIGTERM ends the program
# within a few seconds and a recovery copy of the painting is in the program's data
# folder. The next start tells where it is, once; opened, the copy shows the stroke.
# Then the same with the Save As dialog open. Exits 77 (skipped) when no X server
# can start. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
recovered="$XDG_DATA_HOME/Velmora 2/Recovered"
notice="$XDG_DATA_HOME/Velmora 2/recovered.prs"

# The program's visible windows besides the main one.
others() { xdotool search --all --onlyvisible --pid "$program_pid" --name '.' 2>/dev/null | grep -vx "$window"; }

# The save question up, then SIGTERM.
start_program
pencil_stroke
painting_grab painted.png
xdotool key ctrl+q
sleep 1
grab prompt.png
keep prompt.png
cx=$((WIDTH / 2))
cy=$((HEIGHT / 2))
[ "$(pixel prompt.png $cx $cy)" != "$(pixel painted.png $cx $cy)" ] || fail "no save question came up"
terminate "the save question"
copies=$(ls "$recovered" 2>/dev/null)
[ "$copies" = "Untitled.vlm" ] || fail "the recovery copies are: ${copies:-none}"
[ -s "$notice" ] || fail "no notice was left for the next start"

# The next start tells where the copy is, in an alert over the main window.
start_program
alert=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Recovered Painting' 2>/dev/null | head -n1)
[ -n "$alert" ] || fail "the next start showed no notice of the recovery copy"
import -window root "$work/notice.png"
keep notice.png
[ -e "$notice" ] && fail "the notice is still there after it was shown"
[ -n "$alert" ] && { xdotool windowfocus --sync "$alert" 2>/dev/null; xdotool key Return; sleep 1; }
# The copy opens with the stroke.
menu 20 55 51
file_dialog "$recovered/Untitled.vlm"
sleep 2
painting_grab reopened.png
n=$(differing_grabs painted.png reopened.png)
echo "the recovery copy: $n pixels differ from the painting before SIGTERM"
[ "$n" = 0 ] || fail "the recovery copy does not show the painting"
[ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Error' 2>/dev/null)" ] ||
    fail "opening the recovery copy showed an error"

# File > Quit: nothing to ask. A new run: the Save As dialog open (the question
# answered "save"), then SIGTERM.
menu 20 46 235
ended "the reopened copy" || fail "the run with the reopened copy ended with status $?"
start_program
pencil_stroke
xdotool key ctrl+q
sleep 1
xdotool key y
sleep 1.5
[ -n "$(others)" ] || fail "no Save As dialog came up"
terminate "the Save As dialog"
[ -s "$recovered/Untitled 2.vlm" ] || fail "no second recovery copy: $(ls "$recovered")"

# The third start shows the notice again (for the second copy) and quits cleanly.
start_program
alert=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Recovered Painting' 2>/dev/null | head -n1)
[ -n "$alert" ] || fail "the third start showed no notice"
[ -n "$alert" ] && { xdotool windowfocus --sync "$alert" 2>/dev/null; xdotool key Return; sleep 1; }
menu 20 46 235
ended "the last run" || fail "the last run ended with status $?"

finish_program "SIGTERM ended the program at once behind the save question and the Save As dialog, keeping the painting"
