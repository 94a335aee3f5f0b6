#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server and opens, as a person
# would, a painting whose tracing image needs more memory than is free. The painting
# is made first outside any limit: the Untitled painting (1024 x 749) with a 12000 x
# 9000 tracing image, which Ctrl+T admits where memory allows, saved with Ctrl+S. Then,
# inside a memory control group of 384 MiB, a pencil stroke is saved as a painting of
# its own and File > Open is asked for the large one: it is refused whole with an
# alert that names the painting's tracing picture, its size, the memory it needs and
# the memory free (the title read from its window, its words from the program's log);
# the window shows the painting, tool and colour as before, pixel for pixel, and the
# file keeps its bytes. The picture needs more than the group in either build. Exits
# 77 (skipped) when no X server can start or no memory group can be made here (as
# memory_limit_xvfb.sh). VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
mkdir -p "$work/pictures" "$work/paintings"
traced="$work/paintings/traced.vlm"

# A 12000 x 9000 PNG of one colour: rows compressed as they are made.
python3 - "$work/pictures/large.png" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
width, height = 12000, 9000
row = b"\0" + bytes([170, 120, 60]) * width
packer = zlib.compressobj(6)
data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))
EOF

# ---- the painting with the large tracing image, made without a limit -------------------
start_program
rest
grab_settled blank.png || fail "the new painting did not settle"
xdotool mousemove $((X + 640)) $((Y + 500))
xdotool key ctrl+t
file_dialog "$work/pictures/large.png"
# The tracing image shows over the painting once it is loaded (away from the busy pane
# in the middle).
rest
grab_changed tracing.png blank.png 180 "300x100+350+600" || fail "Ctrl+T did not show the 12000 x 9000 picture"
keep tracing.png
[ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name 'not enough' 2>/dev/null)" ] ||
    fail "Ctrl+T refused the 12000 x 9000 picture without a memory limit"
xdotool key ctrl+s
file_dialog "$traced"
wait_file "$traced" 300 || fail "the painting with the tracing image was not saved"
program_idle 120 || fail "the program stayed busy after saving"
terminate "the painting's making"
cp "$traced" "$work/traced.orig"

# ---- opened within 384 MiB ---------------------------------------------------------------
. "$(dirname "$0")/../support/memory_group.sh"
enter_memory_group velmora_open_tracing $((384 << 20))
start_program_in_group
pencil_stroke
xdotool key ctrl+s
file_dialog "$work/paintings/before.vlm"
wait_file "$work/paintings/before.vlm" 60 || fail "the painting before was not saved"
program_idle 60 || fail "the program stayed busy after saving the painting before"
rest
grab_settled before.png || fail "the window did not settle before the open"
keep before.png
title_before=$(xdotool getwindowname "$window")

menu 20 55 51
file_dialog "$traced"
alert=$(memory_alert "not enough memory")
alive "opening the painting with the large tracing image" || exit 1
if [ -z "$alert" ]; then
    fail "opening the painting with the large tracing image showed no alert"
else
    import -window root "$work/alert.png"
    keep alert.png
    said=$(grep -a '^alert: ' "$work/program.log" | tail -n1)
    echo "the alert \"$(xdotool getwindowname "$alert" 2>/dev/null)\" says: ${said#alert: }"
    pattern="^alert: There is not enough memory\. \| The painting's tracing picture is 12000 × 9000 pixels and needs ([0-9]+) MB of memory, but only ([0-9]+) MB are free\.$"
    if [[ "$said" =~ $pattern ]]; then
        need=${BASH_REMATCH[1]}
        free=${BASH_REMATCH[2]}
        # The picture alone is 412 MB; the free memory is the group's, less the program.
        [ "$need" -ge 412 ] && [ "$free" -lt 384 ] && [ "$need" -gt "$free" ] ||
            fail "the alert's need ($need MB) and memory free ($free MB) do not hold"
    else
        fail "the alert does not name the tracing picture: \"$said\""
    fi
    xdotool windowfocus --sync "$alert" 2>/dev/null
    xdotool key Return
    wait_until 10 sh -c "! xdotool search --all --onlyvisible --pid $program_pid --name 'not enough memory' >/dev/null 2>&1" ||
        fail "the alert did not go"
fi
alive "after the alert" || exit 1

# The painting before, its tool and its colour, as they were; the file as it was.
rest
grab_settled after.png || fail "the window did not settle after the alert"
keep after.png
changed=$(differing_grabs before.png after.png)
echo "after the refused open $changed pixels of the window differ"
[ "$changed" = 0 ] || fail "the refused open changed the window: painting, tool or colour"
title=$(xdotool getwindowname "$window")
echo "the title is \"$title\" (before: \"$title_before\")"
[ "$title" = "$title_before" ] || fail "the refused open changed the title to \"$title\""
cmp -s "$work/traced.orig" "$traced" || fail "the painting with the tracing image was changed"

finish_in_group "a painting whose tracing image needs more memory than is free was refused whole, the tracing image named"
