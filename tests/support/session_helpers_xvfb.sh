#!/usr/bin/env bash
# The window tests' shared session (xvfb_session.sh) checked on itself, without a
# program: a difference of grabs is a whole number; a grab of a window that has
# gone fails the waits at once with a clear message and fails the script at its
# exit; a start after the X server went away says so with the server's log. Exits
# 77 (skipped) when no X server can start.
set -u
session="$(dirname "$0")/xvfb_session.sh"
. "$session" 320x240x24
errors=0
check() {
    local what=$1
    shift
    "$@" || { echo "FAILED: $what"; errors=1; }
}
# Forgets the grab errors a check made on purpose.
forget_grab_errors() {
    rm -f "$work/grab-errors"
    failed=0
}

# Differences: whole numbers, also where compare writes 1e+06; a missing grab is
# no number but a failure with its message.
convert -size 1000x1000 xc:white "$work/white.png"
convert -size 1000x1000 xc:black "$work/black.png"
check "the same grab differs" test "$(differing_grabs white.png white.png)" = 0
check "a million pixels are no whole number" test "$(differing_grabs white.png black.png)" = 1000000
check "a crop differs wrongly" test "$(differing_within white.png black.png 10x20+5+5)" = 200
out=$(differing_grabs white.png missing.png 2>"$work/message")
status=$?
check "a comparison with a missing grab answered $status and '$out'" test "$status" = 1 -a -z "$out"
check "a failed comparison said nothing" grep -q "could not compare white.png with missing.png" "$work/message"
out=$(differing_within missing.png white.png 10x10+0+0 2>/dev/null)
check "a crop of a missing grab answered '$out'" test $? = 1 -a -z "$out"
forget_grab_errors

# The waits on a window that has gone: each fails at once (not at its time-out),
# naming the grab.
window=0x7fffff0
cp "$work/white.png" "$work/before.png"
started=$SECONDS
grab_changed gone.png before.png 20 >"$work/message" 2>&1
check "grab_changed passed on a window that has gone" test $? = 1
check "grab_changed gave no clear message" grep -q "no grab gone.png of the window $window" "$work/message"
grab_settled gone.png 20 2>/dev/null
check "grab_settled passed on a window that has gone" test $? = 1
grab_until gone.png 20 true 2>/dev/null
check "grab_until passed on a window that has gone" test $? = 1
check "the waits took their time-outs" test $((SECONDS - started)) -lt 10
forget_grab_errors

# A script whose grab failed fails, even where it went on and ended with 0.
out=$(bash -c '. "$1" 64x64x24; window=0x7fffff0; grabbed lost.png 2>/dev/null; exit 0' _ "$session" 2>&1)
status=$?
check "a script with a failed grab exited $status" test "$status" = 1
check "a script with a failed grab did not list it" grep -q "no grab lost.png" <<<"$out"

# A start after the X server went away: said so, with the server's log.
out=$(bash -c '. "$1" 64x64x24; kill "$xvfb_pid"; wait "$xvfb_pid"; program=true; start_window_program' \
    _ "$session" 2>&1)
status=$?
check "a start without an X server exited $status" test "$status" = 1
check "a start without an X server did not say so" grep -q "X server .* is gone" <<<"$out"
check "a start without an X server showed no server log" grep -q -- "--- X server log" <<<"$out"

[ "$errors" = 0 ] || exit 1
echo "the session's grabs, differences, waits and starts behave"
