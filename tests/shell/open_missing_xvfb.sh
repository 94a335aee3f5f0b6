#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server with a painting named on
# its command line that does not exist, as a person who mistyped its name would. The
# program comes up with an Untitled painting and says over it that the painting was
# not found: the alert's title is read from its window, its words from the program's
# log (each alert's "alert: title | text" line), and the grab is kept. Once dismissed,
# the window shows the Untitled painting of a start without a document, and the
# program lives on. Exits 77 (skipped) when no X server can start.
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
missing="$work/paintings/Harbour at dusk.vlm"

# A start without a document: the window to compare with.
start_program
painting_grab blank.png
terminate "the start without a document"

# ---- the missing painting on the command line ---------------------------------------
x_server_ready
"$program" "$missing" >>"$work/program.log" 2>&1 &
program_pid=$!
window=
alert=$(wait_window 'cannot be done' 60)
[ -n "$alert" ] || fail "no alert came up for the missing painting"
if [ -n "$alert" ]; then
    import -window root "$work/alert.png"
    keep alert.png
    title=$(xdotool getwindowname "$alert" 2>/dev/null)
    said=$(grep -a '^alert: ' "$work/program.log" 2>/dev/null)
    echo "the alert \"$title\" says: ${said#alert: }"
    case "$title" in "That cannot be done."*) ;; *) fail "the alert's title is \"$title\"" ;; esac
    [ "$said" = "alert: That cannot be done. | The painting could not be found." ] ||
        fail "the alert's words are \"$said\""
    [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Splash Screen' 2>/dev/null)" ] ||
        fail "the alert is over the splash screen"
    window=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Untitled' 2>/dev/null | head -n1)
    [ -n "$window" ] || fail "no Untitled window behind the alert"
    xdotool windowfocus --sync "$alert" 2>/dev/null
    xdotool key Return
    wait_until 10 sh -c "! xdotool search --all --onlyvisible --pid $program_pid --name 'cannot be done' >/dev/null 2>&1" ||
        fail "the alert did not go"
fi

# The Untitled painting, as a start without a document shows it (the tool panes, which
# come back where the last run left them, painted out).
if [ -n "$window" ]; then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    painting_grab after.png
    changed=$(differing_grabs blank.png after.png)
    echo "after the alert $changed pixels differ from a start without a document"
    [ "$changed" = 0 ] || fail "the window after the alert is not a start's Untitled painting"
    title=$(xdotool getwindowname "$window")
    case "$title" in Untitled*) ;; *) fail "the window's title is \"$title\"" ;; esac
    [ "$(grep -ac '^alert: ' "$work/program.log")" = 1 ] || fail "more than one alert: $(grep -a '^alert: ' "$work/program.log")"
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
    [ -e "$missing" ] && fail "the missing painting was made"
fi
terminate "the end"

finish_program "a missing painting named on the command line was told of as not found over the Untitled painting"
