# Sourced by the scripts that drive a program in its own X server. Makes a work
# folder ($work), cleans up the program ($program_pid), the server and the folder at
# exit, checks for Xvfb (exit 77, skipped, without it), xdotool and ImageMagick,
# starts Xvfb with the screen geometry of the first argument and exports DISPLAY
# and QT_QPA_PLATFORM=xcb. Below: helpers to find the windows and grab them. A grab
# that brought no picture, and any reading of a picture that is missing or damaged
# (a pixel, a crop, a comparison, the script's own convert, compare, mogrify or
# identify), is a grab error: it fails the script at its exit, whatever it went on
# to find. Only a grab inside window_may_be_gone (a window expected to have gone)
# may fail without one.
work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
    local status=$?
    [ -n "$program_pid" ] && kill -TERM "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    if [ "$status" = 0 ] && [ -s "$work/grab-errors" ]; then
        echo "--- failed grabs"
        cat "$work/grab-errors"
        status=1
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/setup installs it)"; exit 1; }
command -v import >/dev/null || { echo "ImageMagick is missing (scripts/setup installs it)"; exit 1; }

# Xvfb picks a free display number itself and writes it to the descriptor. It keeps
# running as programs come and go (-noreset): a server that resets when its last
# client leaves can refuse the next program's connection while it does.
Xvfb -displayfd 5 -screen 0 "$1" -nolisten tcp -noreset 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb could not start: skipped"
    cat "$work/xvfb.log"
    exit 77
fi
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

# Notes a failed grab or comparison (the message of the first argument, also on
# standard error, for a caller that captures the output): the script fails at its
# exit, and at once where it checks $failed. Works in a subshell too. Inside
# window_may_be_gone it notes nothing.
grab_error() {
    [ -n "${grab_may_fail:-}" ] && return 0
    echo "$1" >&2
    echo "$1" >>"$work/grab-errors"
    failed=1
}
# How many grab errors there were so far.
grab_errors() { cat "$work/grab-errors" 2>/dev/null | wc -l; }

# Lets go of every key a quit may have left held. A key sent to a window that the
# program closes on its press (Ctrl+Q) never gets its release, and a server that
# outlives its clients would repeat it into the next program.
release_keys() {
    xdotool keyup Control_L Control_R Shift_L Shift_R Alt_L Alt_R Super_L q n w s Escape Return 2>/dev/null
    return 0
}

# Before a program starts: the session's X server still runs and answers, and no key
# is left held; else the script fails with the server's log (no fault of the
# program's). Its messages go to standard error, for a caller that captures them.
x_server_ready() {
    kill -0 "$xvfb_pid" 2>/dev/null && xdotool getdisplaygeometry >/dev/null 2>&1 && release_keys && return 0
    {
        echo "the X server $DISPLAY is gone or does not answer before a program start"
        echo "--- X server log"
        cat "$work/xvfb.log"
    } >&2
    exit 1
}

# After a program start that brought no window: when the program could not connect
# to the X server (its output since the byte offset of the first argument says so,
# or the server has gone), says so on standard error with the server's log, and 0;
# else 1.
x_server_at_fault() {
    kill -0 "$xvfb_pid" 2>/dev/null &&
        ! tail -c +$((${1:-0} + 1)) "$work/program.log" 2>/dev/null | grep -q "could not connect to display" &&
        return 1
    {
        echo "the program could not connect to the X server $DISPLAY"
        echo "--- X server log"
        cat "$work/xvfb.log"
    } >&2
    return 0
}

# A program start that brought no window (the first argument says which, the
# second is the byte offset of the program's output before the start): fails the
# script, saying whether the X server was at fault, with the program's output.
no_program_window() {
    x_server_at_fault "${2:-0}" && echo "the X server, not the program: $1" || echo "$1"
    echo "--- program"
    cat "$work/program.log"
    exit 1
}
# The size of the program's output so far, for no_program_window.
program_log_size() { stat -c %s "$work/program.log" 2>/dev/null || echo 0; }

# The program's main window (its title starts "Untitled"), once the splash screen
# that shows over it at the start has gone (input meanwhile would reach the splash):
# the window id, waiting up to the seconds of the first argument.
# A start that brings no window says whether the X server was at fault (on standard
# error).
program_window() {
    local main
    main=$(timeout "$1" xdotool search --all --sync --onlyvisible --pid "$program_pid" --name "^Untitled" | head -n1)
    [ -n "$main" ] || { x_server_at_fault; return; }
    for _ in $(seq $(($1 * 10))); do
        [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Splash Screen' 2>/dev/null)" ] && break
        sleep 0.1
    done
    echo "$main"
}

# The in-window menu bar of a window (or canvas) the first argument wide, its top at
# the second argument's row, as an ImageMagick rectangle. The bar's undo and redo
# arrows follow the history, so grabs compared for the painting paint it out.
in_window_bar() {
    echo "rectangle $(($1 / 2 - 207)),$2 $(($1 / 2 + 207)),$(($2 + 31))"
}

# The layer stack at the right edge above the colour picker, in a grab or a canvas
# the first argument wide and the second high (both end at the window's bottom): its
# thumbnails follow the painting as it is drawn, so compared grabs paint it out.
layer_stack() {
    echo "rectangle $(($1 - 170)),$(($2 - 390)) $1,$(($2 - 250))"
}

# The layer stack's top in the grab of the first argument: the first dark row, below
# the backdrop above the paper, of the column through its left margin (right of the
# strokes).
pane_top() {
    convert "$work/$1" -crop "1x${HEIGHT}+$((WIDTH - 140))+0" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,:]' '/^[0-9]/ { split($0, p, "gray\\("); if ($2 > 100 && p[2] + 0 < 130) { print $2; exit } }'
}
# The layer stack's top as $t, grabbed (and kept) into the second argument until the
# test of the first argument holds (up to 40 s); echoed.
wait_top() {
    local t=
    for _ in $(seq 40); do
        grab "$2"
        keep "$2"
        t=$(pane_top "$2")
        eval "$1" && break
        sleep 1
    done
    echo "$t"
}
# New Layer from the menu of the layer stack whose top (pane_top) is the first argument:
# $layer_top becomes the stack's top once it shows an entry more (grabbed into the
# second argument); the script fails when none came.
new_layer() {
    local top=$1
    click $((WIDTH - 18)) $((top + 14))
    sleep 1
    click $((WIDTH - 105)) $((top + 42))
    layer_top=$(wait_top '[ -n "$t" ] && [ $((top - t)) -ge 60 ]' "$2")
    [ $((top - layer_top)) -ge 60 ] || fail "New Layer added no entry to the layer stack"
}

# The tool panes at the left edge and in the bottom-left corner of a grab the first
# argument high: they follow the tool (and the settings' place comes back from the
# preferences), so compared grabs paint them out.
tool_panes() { echo "rectangle 0,0 170,$1 rectangle 0,$(($1 - 200)) 205,$1"; }

# Grabs of the window $window: grab NAME writes $work/NAME, and fails (a grab error,
# and 1) when no picture came (the window has gone, the program has ended); keep
# NAME copies it to $VELMORA_SCREENSHOTS when that is set (to look at); pixel NAME X
# Y answers the pixel's colour as #rrggbb, and fails (a grab error, nothing, and 1)
# on a picture that is missing, damaged or smaller. A script may define its own
# forms after sourcing this: they grab with import and read with convert, compare,
# mogrify or identify, which are checked the same way. grabbed NAME grabs with the
# script's grab and answers whether a picture came (whatever else that grab did
# answer, such as a keep without a folder): the waits below use it.
# ImageMagick's import, given a window that has gone, says so and then waits for
# ever for a window to be picked by a click: every grab here checks its window
# first and is bounded in time. A grab removes the picture it replaces first, so a
# failed one never leaves an older picture to be read.
import() {
    local arg previous= out=${!#} win=
    for arg in "$@"; do
        [ "$previous" = -window ] && win=$arg
        previous=$arg
    done
    rm -f "$out"
    if [ -n "$win" ] && [ "$win" != root ] && ! xdotool getwindowgeometry "$win" >/dev/null 2>&1; then
        [ -n "${grab_may_fail:-}" ] || echo "import: the window $win has gone" >&2
    elif timeout 30 import "$@" && [ -s "$out" ]; then
        return 0
    fi
    grab_error "no grab ${out##*/} of the window ${win:-?}: the window has gone or the program has ended"
    return 1
}
grab() { import -window "$window" "$work/$1"; }
grabbed() {
    local errors
    errors=$(grab_errors)
    rm -f "$work/$1"
    grab "$1"
    [ -s "$work/$1" ] && [ "$(grab_errors)" = "$errors" ] && return 0
    [ "$(grab_errors)" = "$errors" ] && grab_error "no grab $1 of the window $window: the window has gone or the program has ended"
    return 1
}
# window_may_be_gone COMMAND...: runs a grab (or a reading of one) of a window that
# is expected to have gone, or may have: its failure is its answer, not a grab error.
window_may_be_gone() {
    local grab_may_fail=1
    "$@"
}
# ImageMagick's readers: a status that says a picture could not be read (compare's
# 1 is "they differ", and 141 a reader that stopped listening) is a grab error.
picture_tool() {
    local tool=$1 status
    shift
    command "$tool" "$@"
    status=$?
    case "$tool:$status" in
        *:0 | *:141 | compare:1) return "$status" ;;
    esac
    grab_error "$tool could not read a picture (status $status): ${*//$work\//}"
    return "$status"
}
convert() { picture_tool convert "$@"; }
compare() { picture_tool compare "$@"; }
mogrify() { picture_tool mogrify "$@"; }
identify() { picture_tool identify "$@"; }
keep() { [ -z "${VELMORA_SCREENSHOTS:-}" ] || cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"; }
# The colour of the pixel X, Y of the picture at the path of the first argument as
# #rrggbb: picture_pixel PATH X Y. A picture missing, damaged or without that pixel
# is a grab error, nothing, and 1.
picture_pixel() {
    local out colour
    out=$(command convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>&1)
    colour=$(grep -o '#[0-9A-Fa-f]\{6\}' <<<"$out" | head -n1)
    # One pixel, and no word from convert (a crop outside the picture is only
    # warned of, and answers the whole picture or a transparent pixel).
    if [ -n "$colour" ] && [[ "$out" == *"enumeration: 1,1,"* && "$out" != *convert* ]]; then
        echo "$colour"
        return 0
    fi
    grab_error "no pixel $2,$3 of ${1##*/}: the picture is missing, damaged or smaller: ${out:0:300}"
    return 1
}
pixel() { picture_pixel "$work/$1" "$2" "$3"; }

# A grab for comparing paintings: the pointer rested, grab NAME with the bar, the
# layer stack and the tool panes (which follow the history and the tool) painted
# out, kept.
painting_grab() {
    rest
    grab "$1" || return 1
    mogrify -fill black -draw "$(in_window_bar "$WIDTH" 19)" -draw "$(layer_stack "$WIDTH" "$HEIGHT")" \
        -draw "$(tool_panes "$HEIGHT")" "$work/$1"
    keep "$1"
}

# The session start of a script that runs the program: a fresh home for it under
# $work (settings, caches and data start empty; extra NAME=VALUE arguments are
# exported too, such as LANGUAGE=en), and $failed with fail MESSAGE, which notes a
# failure and goes on.
program_home() {
    export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
    [ $# -gt 0 ] && export "$@"
    mkdir -p "$HOME"
}
failed=0
fail() {
    echo "$1"
    failed=1
}

# Starts $program (its output to $work/program.log) and waits for its main window:
# sets $program_pid, $window and the window's X, Y, WIDTH and HEIGHT, then lets it
# settle for the seconds of the second argument (2). Waits up to the seconds of the
# first argument (60) for the window; without one the script fails.
start_program() {
    x_server_ready
    local since
    since=$(program_log_size)
    "$program" >>"$work/program.log" 2>&1 &
    program_pid=$!
    window=$(program_window "${1:-60}")
    [ -n "$window" ] || no_program_window "no program window" "$since"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    sleep "${2:-2}"
}

# Types the path of the first argument into the program's file dialog (its visible
# window that is not $window) once it shows, and accepts it, without waiting for
# what follows; without a dialog the script fails and this returns 1.
file_dialog() {
    local other=
    for _ in $(seq 100); do
        other=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '.' 2>/dev/null | grep -vx "$window" | head -n1)
        [ -n "$other" ] && break
        sleep 0.1
    done
    [ -n "$other" ] || { fail "no file dialog came up"; return 1; }
    sleep 0.8
    xdotool windowfocus --sync "$other" 2>/dev/null
    xdotool key ctrl+a
    xdotool type --delay 30 "$1"
    xdotool key Return
}

# Waits for the program to end (up to ten seconds, or the seconds of the second
# argument, then ends it and fails with the first argument named); its exit status.
ended() {
    for _ in $(seq $((${2:-10} * 4))); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.25; done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "$1: the program did not end"
        kill -TERM "$program_pid"
    fi
    wait "$program_pid"
    local status=$?
    program_pid=
    return $status
}

# Quits the program with Ctrl+Q, answers its save question with the key of the
# first argument (n) and checks that it ends with status 0.
quit_program() {
    xdotool key ctrl+q
    sleep 1
    xdotool key "${1:-n}"
    ended "quitting" || fail "the program exited $?"
}

# Ends the program with SIGTERM (as a logout does): it must be gone within five
# seconds, else it is killed and the script fails with the first argument named.
terminate() {
    kill -TERM "$program_pid"
    for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "$1: still running 5 s after SIGTERM"
        kill -KILL "$program_pid"
    fi
    wait "$program_pid" 2>/dev/null
    program_pid=
}

# Ends the script: failed, with the program's output, or passed with the message
# of the first argument.
finish_program() {
    if [ "$failed" != 0 ] || [ -s "$work/grab-errors" ]; then
        echo "--- program"
        cat "$work/program.log"
        exit 1
    fi
    echo "$1"
}

# Driving a window by its points (without a window manager it has no frame: its
# corner X, Y is the content's). at X Y answers the screen point; click X Y moves
# there, clicks and lets the program answer; menu TITLE_X ITEM_X ITEM_Y picks an
# item of the in-window menu bar (the title on row 8, then the item); rest puts the
# pointer on the menu bar, where no brush outline is drawn; drag X0 Y0 X1 Y1
# presses, moves there in twelve steps and releases. A script may define its own
# forms after sourcing this.
at() { echo $((X + $1)) $((Y + $2)); }
click() {
    xdotool mousemove $(at "$1" "$2")
    sleep 0.3
    xdotool click 1
    sleep 0.8
}
menu() {
    click "$1" 8
    click "$2" "$3"
}
rest() {
    xdotool mousemove $(at 600 8)
    sleep 0.8
}
drag() {
    xdotool mousemove $(at "$1" "$2")
    sleep 0.2
    xdotool mousedown 1
    for i in $(seq 1 12); do
        xdotool mousemove $(at $(($1 + ($3 - $1) * i / 12)) $(($2 + ($4 - $2) * i / 12)))
        sleep 0.05
    done
    sleep 0.3
    xdotool mouseup 1
    sleep 1
}

# A stroke from window point X0, Y0 to X1, Y1 in twenty steps, button 1 held.
stroke() {
    xdotool mousemove $(at "$1" "$2") mousedown 1
    for i in $(seq 1 20); do
        xdotool mousemove $(at $(($1 + ($3 - $1) * i / 20)) $(($2 + ($4 - $2) * i / 20)))
        sleep 0.03
    done
    xdotool mouseup 1
    sleep 1
}

# Tools > Tool > Pencil, then a stroke across the middle of a painting 1024 wide;
# the pointer rests after it.
pencil_stroke() {
    click 97 8
    click 110 29
    click 330 51
    stroke 300 500 900 500
    rest
}

# Types the path of the first argument into the file dialog that has the focus and
# accepts it, giving the dialog time to come up and the program time to answer.
type_path() {
    sleep 1.5
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
    sleep 2
}

# The number of pixels that differ (beyond the fuzz of the first argument) between
# the images of the second and third arguments, as a whole number (compare writes
# large counts as 4e+06). When compare fails (a grab missing or damaged) a grab
# error, nothing, and 1: a failure never passes for a difference.
pixels_differing() {
    local out status
    out=$(compare -metric AE -fuzz "$1" "$2" "$3" null: 2>&1)
    status=$?
    if [ "$status" -le 1 ] && [[ "$out" =~ ^[0-9]+(\.[0-9]+)?(e\+?[0-9]+)?( |$) ]]; then
        awk -v n="${out%% *}" 'BEGIN { printf "%.0f\n", n }'
        return 0
    fi
    grab_error "could not compare ${2##*/} with ${3##*/}: $out"
    return 1
}

# The pixels that differ (beyond 3 %) between the grabs $work/A and $work/B within
# the ImageMagick geometry of the third argument (WxH+X+Y).
differing_within() {
    rm -f "$work/a.png" "$work/b.png"
    convert "$work/$1" -crop "$3" +repage "$work/a.png" 2>/dev/null
    convert "$work/$2" -crop "$3" +repage "$work/b.png" 2>/dev/null
    if [ ! -s "$work/a.png" ] || [ ! -s "$work/b.png" ]; then
        grab_error "could not compare $1 with $2 within $3: a grab is missing or damaged"
        return 1
    fi
    pixels_differing 3% "$work/a.png" "$work/b.png"
}

# The pixels that differ (beyond 0.5 %) between the whole grabs $work/A and $work/B.
differing_grabs() { pixels_differing 0.5% "$work/$1" "$work/$2"; }

# A test window program (a window of framework or pane classes, not the real
# program) that logs what reached its owner, one line each: start_window_program
# VARIABLE empties the log $log and exports its path under that name (such as
# VELMORA_TABLE_LOG; without a name there is no log), starts $program and waits
# for its first visible window: $program_pid, $window, X, Y, WIDTH and HEIGHT.
start_window_program() {
    log=
    if [ $# -gt 0 ]; then
        log="$work/window.log"
        : >"$log"
        export "$1=$log"
    fi
    x_server_ready
    "$program" >"$work/program.log" 2>&1 &
    program_pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n1)
    [ -n "$window" ] || no_program_window "no program window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# Waits up to twenty seconds (a busy machine is slow) for the line of the first
# argument in $log; without it the script fails and this returns 1.
expect_line() {
    wait_until 20 grep -qx "$1" "$log" && return 0
    fail "the owner was not told: $1"
    return 1
}

# The grabs of a test window program: screen_grab NAME grabs the whole screen to
# $work/NAME.png (copied to $VELMORA_SCREENSHOT_DIR when that is set, the name
# prefixed by the second argument); window_pixel NAME X Y answers the colour of
# the window point X, Y in it as #rrggbb.
screen_grab() {
    import -window root "$work/$1.png" || return 1
    [ -n "${VELMORA_SCREENSHOT_DIR:-}" ] && cp "$work/$1.png" "$VELMORA_SCREENSHOT_DIR/${2:-}$1.png"
    return 0
}
window_pixel() { picture_pixel "$work/$1.png" $((X + $2)) $((Y + $3)); }

# Once the script has asked the test window program to quit: waits up to five
# seconds for it to end and checks that it exited 0, shows the log, and ends the
# script, failed (with the program's output) or passed with the message of the
# first argument.
finish_window_program() {
    for _ in $(seq 50); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    wait "$program_pid"
    local status=$?
    program_pid=
    [ "$status" = 0 ] || fail "program exit status $status"
    [ -n "${log:-}" ] && { echo "--- log"; cat "$log"; }
    if [ "$failed" != 0 ] || [ -s "$work/grab-errors" ]; then
        echo "--- program"
        cat "$work/program.log"
        exit 1
    fi
    echo "$1"
}

# Waiting on conditions rather than for fixed times (a busy machine may take many
# times longer than an idle one): wait_until SECONDS COMMAND... runs the command
# every tenth of a second until it succeeds (0) or the seconds have passed (1).
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Waits up to the seconds of the first argument (60) for the program to be idle: at
# most two clock ticks of processor time used over half a second, as a long
# operation's end shows even where the window is not drawn meanwhile. 1 when it ended
# or stayed busy.
program_idle() {
    local before now deadline=$((SECONDS + ${1:-60}))
    while [ "$SECONDS" -lt "$deadline" ]; do
        before=$(awk '{ print $14 + $15 }' "/proc/$program_pid/stat" 2>/dev/null) || return 1
        sleep 0.5
        now=$(awk '{ print $14 + $15 }' "/proc/$program_pid/stat" 2>/dev/null) || return 1
        [ $((now - before)) -le 2 ] && return 0
    done
    return 1
}

# Waits up to the seconds of the second argument (30) for the file of the first
# argument to exist and hold something; 1 without it.
wait_file() { wait_until "${2:-30}" test -s "$1"; }

# The id of a visible window of the program whose name matches the first argument
# (an xdotool pattern) and is not $window, waiting up to the seconds of the second
# argument (30); nothing, and 1, when none came up.
wait_window() {
    local deadline=$((SECONDS + ${2:-30})) other
    while :; do
        other=$(xdotool search --all --onlyvisible --pid "$program_pid" --name "$1" 2>/dev/null | grep -vx "${window:-}" | head -n1)
        [ -n "$other" ] && { echo "$other"; return 0; }
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Grabs NAME (with grab) again and again until the command of the remaining
# arguments, run after each grab, succeeds, for up to the seconds of the second
# argument: grab_until NAME SECONDS COMMAND... ; 1 when it never did (NAME holds the
# last grab).
# A failed grab or comparison (grab_error) ends the wait at once, with 1.
grab_until() {
    local name=$1 deadline=$((SECONDS + $2)) errors
    errors=$(grab_errors)
    shift 2
    while :; do
        grabbed "$name" || return 1
        "$@" && [ "$(grab_errors)" = "$errors" ] && return 0
        [ "$(grab_errors)" = "$errors" ] || return 1
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Grabs NAME until two grabs in a row agree (what the window shows has settled),
# for up to the seconds of the second argument (10); 1 when it kept changing (said
# so) or a grab failed.
grab_settled() {
    local deadline=$((SECONDS + ${2:-10})) n
    grabbed "$1" || return 1
    while :; do
        sleep 0.3
        cp "$work/$1" "$work/settle-previous.png"
        grabbed "$1" || return 1
        n=$(differing_grabs "$1" settle-previous.png) || return 1
        [ "$n" = 0 ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || { echo "$1 kept changing for ${2:-10} s"; return 1; }
    done
}

# Grabs NAME until it differs from the grab of the second argument within the
# ImageMagick geometry of the fourth argument (the whole grab when empty) and then
# settles, for up to the seconds of the third argument (15); 1 when it never changed.
grab_changed() {
    local name=$1 before=$2 seconds=${3:-15} within=${4:-}
    changed_from() {
        local n
        if [ -n "$within" ]; then
            n=$(differing_within "$before" "$name" "$within") || return 1
        else
            n=$(differing_grabs "$before" "$name") || return 1
        fi
        [ "$n" != 0 ]
    }
    grab_until "$name" "$seconds" changed_from || return 1
    grab_settled "$name" "$seconds"
}

# The grey levels (0 to 255) of the column x of the grab NAME from row Y0 to row Y1,
# one "y grey" line each, in one pass (a process per pixel is slow on a busy machine):
# column_grays NAME X Y0 Y1.
column_grays() {
    convert "$work/$1" -crop "1x$(($4 - $3 + 1))+$2+$3" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,: ]+' -v y0="$3" '/^[0-9]/ { split($0, p, "gray\\("); print $2 + y0, int(p[2]) }'
}
