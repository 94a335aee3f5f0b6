#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server and opens damaged
# paintings as a person would, with real X input: a painting cut short, a text file
# named .vlm and a painting whose size is out of range (read in part before it fails).
# Each is refused with an alert and leaves no painting tied to the file: the title
# stays Untitled, Ctrl+S asks for a name, and the file is unchanged byte for byte.
# A painting whose layer's cell data is damaged (all else whole) opened over a changed
# painting with another tool and colour is refused the same way, and the window shows
# that painting, its tool and its colour as before, pixel for pixel.
# Opened from the command line, the same alert shows over the finished window with
# its Untitled painting, and SIGTERM behind it leaves no recovery copy (the
# failed open changed nothing). Exits 77 (skipped) when no X server can start.
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
paintings="$work/paintings"
mkdir -p "$paintings"
recovered="$XDG_DATA_HOME/Velmora 2/Recovered"

# The program's visible windows besides the main one.
others() { xdotool search --all --onlyvisible --pid "$program_pid" --name '.' 2>/dev/null | grep -vx "$window"; }
# Waits up to the seconds of the second argument (20) for a window besides the main
# one and echoes it; nothing when none came, and the script fails with the first
# argument named.
another_window() {
    local other=
    for _ in $(seq $((${2:-20} * 10))); do
        other=$(others | head -n1)
        [ -n "$other" ] && break
        sleep 0.1
    done
    [ -n "$other" ] || fail "$1: no window came up"
    echo "$other"
}
# Waits up to ten seconds for the windows besides the main one to go.
no_other_window() {
    for _ in $(seq 100); do
        [ -z "$(others)" ] && return 0
        sleep 0.1
    done
    fail "$1: a window is still up"
}
# Waits up to 30 seconds for the file of the first argument to exist, whole.
saved() {
    for _ in $(seq 300); do
        [ -s "$1" ] && [ -z "$(ls "$(dirname "$1")" | grep -v '\.vlm$')" ] && return 0
        sleep 0.1
    done
    fail "$1 was not saved"
}

# ---- a painting to damage --------------------------------------------------------------
start_program
pencil_stroke
xdotool key ctrl+s
file_dialog "$paintings/painting.vlm"
saved "$paintings/painting.vlm"
menu 20 46 235
ended "the first run" || fail "the first run ended with status $?"
size=$(stat -c %s "$paintings/painting.vlm")
head -c $((size / 2)) "$paintings/painting.vlm" >"$paintings/trunc.vlm"
printf 'These are notes, not a painting.\n' >"$paintings/notes.vlm"
# A current document with a size outside the limits, then a colour item.
python3 - "$paintings/narrow.vlm" <<'EOF'
import struct, sys
header = b"Quorvane Project file. \n\rVelmora 2\n\r" + struct.pack("<I", 0x00020500)
size = b"A\0\0\0" + struct.pack("<ii", 7, 600)
items = struct.pack("<IQ", 0xFF003002, len(size)) + size + struct.pack("<IQI", 0xFF003003, 4, 0xFF00FF00)
open(sys.argv[1], "wb").write(header + items)
EOF
# The saved painting with the first run of its layer's first run-length plane made
# longer than a row: every item header and length whole, only the cell data damaged.
python3 - "$paintings/painting.vlm" "$paintings/planes.vlm" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = 0
for _ in range(2):
    at = data.index(b"\n", at) + 2
at += 4
damaged = False
while at + 12 <= len(data) and not damaged:
    tag, length = struct.unpack_from("<Iq", data, at)
    if tag == 0xFF003086:
        inner = at + 12
        while inner < at + 12 + length:
            item, size = struct.unpack_from("<Iq", data, inner)
            # A plane: width, height, channel, the run-length flag, then the rows.
            if item == 0xFF00308A and struct.unpack_from("<I", data, inner + 24)[0] == 1:
                struct.pack_into("<I", data, inner + 28, 0x7FFFFFFF)
                damaged = True
                break
            inner += 12 + size
    at += 12 + length
if not damaged:
    sys.exit("no run-length plane to damage")
open(sys.argv[2], "wb").write(data)
EOF
[ -s "$paintings/planes.vlm" ] || fail "no painting with damaged planes was made"
for name in trunc notes narrow planes; do cp "$paintings/$name.vlm" "$work/$name.orig"; done

# ---- File > Open of each, then Ctrl+S ---------------------------------------------------
start_program
grab blank.png
modified=0
for name in trunc notes narrow; do
    menu 20 55 51
    # A painting with changes is asked about first: its changes are given up.
    if [ "$modified" = 1 ]; then
        sleep 1.5
        xdotool key n
    fi
    file_dialog "$paintings/$name.vlm"
    alert=$(another_window "the alert for $name.vlm")
    sleep 0.5
    import -window root "$work/alert_$name.png"
    keep "alert_$name.png"
    [ -n "$alert" ] && { xdotool windowfocus --sync "$alert" 2>/dev/null; xdotool key Return; }
    no_other_window "the alert for $name.vlm"
    title=$(xdotool getwindowname "$window")
    echo "after opening $name.vlm the title is \"$title\""
    case "$title" in Untitled*) ;; *) fail "$name.vlm: the title is \"$title\"" ;; esac
    pencil_stroke
    xdotool key ctrl+s
    dialog=$(another_window "Ctrl+S after $name.vlm")
    grab "save_$name.png"
    keep "save_$name.png"
    [ -n "$dialog" ] && { xdotool windowfocus --sync "$dialog" 2>/dev/null; xdotool key Escape; }
    no_other_window "the save dialog after $name.vlm"
    modified=1
    cmp -s "$work/$name.orig" "$paintings/$name.vlm" || fail "$name.vlm was changed"
done
painting_grab painted.png
[ "$(differing_grabs blank.png painted.png)" != 0 ] || fail "the strokes did not show"

# ---- damaged cell data over a changed painting: it stays, with its tool and colour ----
# The crayon (the file holds the pencil) paints a stroke, then Option-click takes the
# paper's colour (the file holds the pencil's): the painting, the tool picker and the
# colour picker show them.
picker_top=$((HEIGHT - 193))
click $((116 + 32 * 1)) $((picker_top + 51 + 32 * 3))
stroke 200 650 800 650
xdotool mousemove $(at 150 380)
sleep 0.3
xdotool keydown alt click 1 keyup alt
sleep 0.8
rest
grab before_planes.png
keep before_planes.png
title_before=$(xdotool getwindowname "$window")
menu 20 55 51
sleep 1.5
xdotool key n
file_dialog "$paintings/planes.vlm"
alert=$(another_window "the alert for planes.vlm")
sleep 0.5
import -window root "$work/alert_planes.png"
keep alert_planes.png
alert_title=$(xdotool getwindowname "$alert" 2>/dev/null)
echo "planes.vlm gives the alert \"$alert_title\""
case "$alert_title" in
*damaged*) ;;
*) fail "planes.vlm: the alert is \"$alert_title\"" ;;
esac
[ -n "$alert" ] && { xdotool windowfocus --sync "$alert" 2>/dev/null; xdotool key Return; }
no_other_window "the alert for planes.vlm"
rest
grab after_planes.png
keep after_planes.png
title=$(xdotool getwindowname "$window")
echo "after opening planes.vlm the title is \"$title\" (before: \"$title_before\")"
[ "$title" = "$title_before" ] || fail "planes.vlm: the title changed to \"$title\""
changed=$(differing_grabs before_planes.png after_planes.png)
echo "after opening planes.vlm $changed pixels of the window differ"
[ "$changed" = 0 ] || fail "planes.vlm changed the window: painting, tool or colour"
cmp -s "$work/planes.orig" "$paintings/planes.vlm" || fail "planes.vlm was changed"
terminate "the second run"
# That run ended with changes: its recovery copy goes.
rm -rf "$recovered" "$XDG_DATA_HOME/Velmora 2/recovered.prs"

# ---- from the command line: the alert over the finished window, SIGTERM behind it ------
# The same alert as File > Open ("The file is damaged."), shown once the splash has
# gone and the main window is up with its Untitled painting.
for name in trunc narrow; do
    "$program" "$paintings/$name.vlm" >>"$work/program.log" 2>&1 &
    program_pid=$!
    window=
    alert=$(wait_window 'Error|damaged' 60)
    [ -n "$alert" ] || fail "$name.vlm from the command line: no alert came up"
    sleep 0.5
    import -window root "$work/command_line_$name.png"
    keep "command_line_$name.png"
    alert_title=$(xdotool getwindowname "$alert" 2>/dev/null)
    echo "from the command line, $name.vlm gives the alert \"$alert_title\""
    case "$alert_title" in
    "The file is damaged."*) ;;
    *) fail "$name.vlm from the command line: the alert is \"$alert_title\"" ;;
    esac
    [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Splash Screen' 2>/dev/null)" ] ||
        fail "$name.vlm from the command line: the alert is over the splash screen"
    window=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Untitled' 2>/dev/null | head -n1)
    if [ -z "$window" ]; then
        fail "$name.vlm from the command line: no Untitled window behind the alert"
    else
        # The painting is made and drawn: a point of the canvas away from the alert
        # shows what a fresh start's does.
        grab "command_line_window_$name.png"
        keep "command_line_window_$name.png"
        [ "$(pixel "command_line_window_$name.png" 300 700)" = "$(pixel blank.png 300 700)" ] ||
            fail "$name.vlm from the command line: the window behind the alert shows no painting"
    fi
    terminate "the alert for $name.vlm from the command line"
    copies=$(ls "$recovered" 2>/dev/null)
    [ -z "$copies" ] || fail "$name.vlm from the command line left recovery copies: $copies"
    rm -rf "$recovered"
    cmp -s "$work/$name.orig" "$paintings/$name.vlm" || fail "$name.vlm was changed"
done

finish_program "damaged paintings were refused, left no painting tied to them or changed, and stayed as they were"
