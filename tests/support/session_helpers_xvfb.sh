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

# A direct grab of a gone window fails (with its message) and fails the script; so
# does a pixel, a crop or a script's own reading of a picture that is missing,
# damaged or smaller than asked: no check can pass on one. A wait whose reference
# is such a picture ends at once.
out=$(bash -c '. "$1" 64x64x24; window=0x7fffff0; grab lost.png || echo "grab answered $?"; exit 0' \
    _ "$session" 2>&1)
check "a script with a failed direct grab exited $?" test $? = 1
check "a failed direct grab did not say so: $out" grep -q "no grab lost.png of the window 0x7fffff0" <<<"$out"
check "a failed direct grab answered 0: $out" grep -q "grab answered 1" <<<"$out"
head -c 60 "$work/white.png" >"$work/damaged.png"
for reading in 'pixel missing.png 1 1' 'pixel damaged.png 1 1' 'pixel white.png 1000 5' \
    'X=0 Y=0; window_pixel missing 1 1' 'column_grays missing.png 1 0 5' \
    'convert "$work/missing.png" -crop 1x1+0+0 txt:-' 'convert "$work/damaged.png" -format %w info:' \
    'compare -metric AE "$work/white.png" "$work/missing.png" null: 2>&1' 'mogrify -negate "$work/missing.png"'; do
    out=$(bash -c '. "$1" 64x64x24; cp "$2/"*.png "$work"; [ "$('"$reading"')" != "#ffffff" ] && echo passed; exit 0' \
        _ "$session" "$work" 2>&1)
    check "a check on '$reading' exited $?: $out" test $? = 1
    check "a check on '$reading' was not listed as failed: $out" grep -q -- "--- failed grabs" <<<"$out"
done
out=$(pixel missing.png 1 1 2>/dev/null)
check "a pixel of a missing picture answered $? and '$out'" test $? = 1 -a -z "$out"
forget_grab_errors
window=root
started=$SECONDS
asked() { [ "$(pixel question.png 5 5)" != "$(pixel unsaved.png 5 5)" ]; }
grab_until question.png 20 asked 2>/dev/null
check "a wait on a missing reference passed" test $? = 1
check "a wait on a missing reference took its time-out" test $((SECONDS - started)) -lt 10
forget_grab_errors

# A window expected to have gone is grabbed in the explicit form: its failure is
# its answer, and no grab error.
window=0x7fffff0
window_may_be_gone grab gone.png
check "a grab of a window expected to have gone answered 0" test $? = 1
check "a grab of a window expected to have gone was a grab error" test "$(grab_errors)" = 0
window=root
check "a grab of the screen failed" grab screen.png
check "a pixel of a grab answered '$(pixel screen.png 3 3)'" grep -qx "#[0-9A-Fa-f]\{6\}" <<<"$(pixel screen.png 3 3)"
check "a good grab and its pixel were grab errors" test "$(grab_errors)" = 0

# A script's own grab whose last step answers 1 (a keep without a folder) after a
# good grab still serves the waits.
out=$(bash -c '. "$1" 64x64x24; window=root
    grab() { import -window "$window" "$work/$1"; [ -n "" ] && :; }
    grab_settled screen.png 10 && grab_until screen.png 10 true && echo waited' _ "$session" 2>&1)
check "a wait with a grab that answers 1 did not wait: $out" grep -qx waited <<<"$out"

# A start after the X server went away: said so, with the server's log.
out=$(bash -c '. "$1" 64x64x24; kill "$xvfb_pid"; wait "$xvfb_pid"; program=true; start_window_program' \
    _ "$session" 2>&1)
status=$?
check "a start without an X server exited $status" test "$status" = 1
check "a start without an X server did not say so" grep -q "X server .* is gone" <<<"$out"
check "a start without an X server showed no server log" grep -q -- "--- X server log" <<<"$out"

[ "$errors" = 0 ] || exit 1
echo "the session's grabs, differences, waits and starts behave"
