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
# Grabs NAME (kept) until the command of the remaining arguments, given how many
# pixels around the button differ from the start, holds (fifteen seconds at most);
# that count.
button_change() {
    local name=$1 n
    shift
    for _ in $(seq 40); do
        sleep 0.3
        grab "$name"
        n=$(differing_within start.png "$name" 60x50+$((button_x - 30))+11)
        "$@" "$n" && break
    done
    keep "$name"
    echo "$n"
}
above() { [ "$2" -gt "$1" ]; }
at_most() { [ "$2" -le "$1" ]; }
xdotool mousemove $(at "$button_x" "$button_y")
lifted=$(button_change hover.png above 50)
echo "hovering the group button: $lifted pixels changed around it"
[ "$lifted" -gt 50 ] || fail "the group button did not rise under the pointer after the idle stretch"
rest
back=$(button_change after.png at_most 10)
echo "pointer gone: $back pixels differ from the start"
[ "$back" -le 10 ] || fail "the group button did not come down again"

terminate "quit by SIGTERM"
finish_program "idle, the program slept; after it, the group button rose and fell under the pointer"
