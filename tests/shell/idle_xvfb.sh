#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) and leaves it
# alone with its new painting: it sleeps (few wake-ups, counted over all its threads
# from /proc), and after the idle stretch what animates still does, on time: the
# pointer moved onto a tool box group button raises it, moved off lowers it again.
# Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder keeps
# the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

at() { echo $((X + $1)) $((Y + $2)); }
rest() {
    xdotool mousemove $(at 900 8)
    sleep 0.8
}
# Pixels of the area w x h + x + y that differ between two grabs.
differing_in() {
    convert "$work/$1" -crop "$3x$4+$5+$6" +repage "$work/a.miff"
    convert "$work/$2" -crop "$3x$4+$5+$6" +repage "$work/b.miff"
    compare -metric AE -fuzz 2% "$work/a.miff" "$work/b.miff" null: 2>&1 | cut -d' ' -f1
}
switches() {
    local n=0 file
    for file in /proc/"$program_pid"/task/*/status; do
        n=$((n + $(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$file" 2>/dev/null)))
    done
    echo "$n"
}

start_program 60 2
rest
sleep 2
grab start.png
keep start.png

# Idle: the 10 ms heartbeat would wake it at least 100 times a second.
before=$(switches)
sleep 4
after=$(switches)
rate=$(((after - before) / 4))
echo "idle: $rate wake-ups a second"
[ "$rate" -le 20 ] || fail "the idle program wakes $rate times a second"

# After the idle stretch the group button rises under the pointer and falls again.
button_x=200
button_y=38
xdotool mousemove $(at "$button_x" "$button_y")
sleep 1
grab hover.png
keep hover.png
lifted=$(differing_in start.png hover.png 60 50 $((button_x - 30)) 11)
echo "hovering the group button: $lifted pixels changed around it"
[ "$lifted" -gt 50 ] || fail "the group button did not rise under the pointer after the idle stretch"
rest
sleep 1
grab after.png
keep after.png
back=$(differing_in start.png after.png 60 50 $((button_x - 30)) 11)
echo "pointer gone: $back pixels differ from the start"
[ "$back" -le 10 ] || fail "the group button did not come down again"

kill -TERM "$program_pid"
ended "quit by SIGTERM"
exit $failed
