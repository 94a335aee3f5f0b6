#!/usr/bin/env bash
# Runs the menu window program (first argument) in its own X server (Xvfb) and
# chooses its File > Close with real X input (xdotool): once with the mouse, once
# with Ctrl+W. The command destroys the window with its menus; each run must end by
# itself with status 0. Freed memory is filled by the allocator (and, with
# VELMORA_VALGRIND=1, the runs go under valgrind), so a toolkit still writing into a
# freed menu shows on a plain build too. Exits 77 (skipped) when no X server can start.
set -u
program=$1
. "$(dirname "$0")/../../support/xvfb_session.sh" 1024x768x24
export GLIBC_TUNABLES=glibc.malloc.perturb=165

# Starts the program and waits for its window: $window and its X and Y.
start() {
    x_server_ready
    if [ "${VELMORA_VALGRIND:-0}" = 1 ]; then
        valgrind --leak-check=no --log-file="$work/valgrind-$1.log" "$program" \
            >"$work/program-$1.log" 2>&1 &
    else
        "$program" >"$work/program-$1.log" 2>&1 &
    fi
    program_pid=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$program_pid" --name '^Menu window' | head -n1)
    [ -n "$window" ] || { echo "no program window"; cat "$work/program-$1.log"; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$window")"
    sleep 1
}

# Waits for the run to end by itself and checks its status and its last word.
finish() {
    local before=$failed
    failed=0
    ended "$1" 30 || fail "$1: the run ended with status $?"
    grep -qx closed "$work/program-$1.log" || fail "$1: the window was not closed"
    # Only the heap's faults count: the X library's writes of padding bytes are not.
    [ -f "$work/valgrind-$1.log" ] && grep -q 'Invalid \(read\|write\|free\)' "$work/valgrind-$1.log" &&
        fail "$1: valgrind found a use of freed memory"
    if [ "$failed" != 0 ]; then
        cat "$work/program-$1.log"
        [ -f "$work/valgrind-$1.log" ] && cat "$work/valgrind-$1.log"
    fi
    [ "$before" = 0 ] || failed=1
}

# The mouse: File in the bar, then its first item just below.
start mouse
xdotool mousemove $((X + 20)) $((Y + 10)) click 1
sleep 1
xdotool mousemove $((X + 40)) $((Y + 40)) click 1
finish mouse

# The shortcut.
start key
xdotool windowfocus --sync "$window" key ctrl+w
finish key

[ "$failed" = 0 ] || exit 1
echo "File > Close destroyed the window and the program ended, by mouse and by key"
