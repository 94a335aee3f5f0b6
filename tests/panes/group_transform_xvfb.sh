#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with real X
# input (xdotool), in one of three parts (second argument):
# group: two strokes on two layers of a group (New Group from the layer stack's menu,
# the painted layer moved up into it, a new layer in it), then the group's
# information pane › Transform…, a drag on the canvas (both strokes follow it while
# the button is held), OK with the pointer resting over the canvas: the oil brush's
# outline shows there and nowhere else; both strokes stay moved; undo puts both back
# and redo moves both again.
# painting: two strokes on two layers, then Edit › Transform Painting…: a drag moves
# both while the button is held, OK keeps both moved as one step that undo takes back
# and redo brings again; a second drag and Cancel (Escape) change nothing.
# memory: in a memory control group of 1 GiB, a 3000 x 2250 painting (Ctrl+I of a
# picture clear but for a block in its middle, a third of each side) whose block is
# painted on three layers of a group (Tools › Tracing › Paint Tracing Image). The
# group scaled up three times (each layer's block spreads over the canvas: the
# transform needs about 240 MB), then a little (about 85 MB); processes of the test's
# own hold memory in the group so that the program counts 160 MB free, set again just
# before each OK, where the outcome is judged (what the program took until then does
# not count). The threefold OK is refused with an alert, the small one made, growing
# the program's resident memory by less than was free; the program is never killed and
# the painting saves (Save As).
# Each step waits for what it shows, with a deadline. Exits 77 (skipped) when no X
# server can start (or, for memory, no memory group can be made). VELMORA_SCREENSHOTS=
# folder keeps the grabs.
set -u
program=$1
part=${2:-group}
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

if [ "$part" = memory ]; then
    # Freed blocks waiting in AddressSanitizer's quarantine are charged to the group,
    # where the program's own reading of the memory free cannot count them back.
    . "$(dirname "$0")/../support/memory_group.sh"
    enter_memory_group velmora_group_transform $((1 << 30)) \
        'export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16"'
    # The painting's picture, 3000 x 2250, and the tracing picture, 400 x 300 (Fit
    # Inside lays it over the whole canvas): clear but for the middle third of each side.
    python3 - "$work/block.png" 3000 2250 "$work/trace.png" 400 300 <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
for path, w, h, colour in ((sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), b"\x30\x60\xc0\xff"),
                           (sys.argv[4], int(sys.argv[5]), int(sys.argv[6]), b"\xc0\x50\x30\xff")):
    clear = b"\0" + b"\0" * (4 * w)
    block = b"\0" + b"\0" * (4 * (w // 3)) + colour * (w - 2 * (w // 3)) + b"\0" * (4 * (w // 3))
    packer = zlib.compressobj(6)
    data = b"".join(packer.compress(block if h // 3 <= y < h - h // 3 else clear) for y in range(h))
    data += packer.flush()
    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY
    start_program_in_group 60 1
else
    start_program 60 1
fi

# The grey levels of the column through the layer stack's left margin, one row a
# line; the stack's top edge is the first dark row of it below the menu bar and the
# band a wide painting leaves above the canvas.
margin() {
    convert "$work/$1" -crop "1x${HEIGHT}+$((WIDTH - 150))+0" +repage -colorspace Gray -depth 8 txt:- |
        awk -F'[,:]' '/^[0-9]/ { split($0, p, "gray\\("); print $2, p[2] + 0 }'
}
pane_top() { margin "$1" | awk '$1 > 60 && $2 < 130 { print $1; exit }'; }
# A grab with the pointer resting on the menu bar (no brush outline), kept.
shot() {
    rest
    grab "$1"
    keep "$1"
}
# shot NAME until the region (WxH+X+Y) differs from the grab REF in more than MIN
# pixels (first form) or in fewer than MAX (second form), for up to 20 s.
until_region() {
    local n deadline=$((SECONDS + 20))
    while :; do
        shot "$3"
        n=$(differing_within "$2" "$3" "$4")
        if [ "$1" = differs ]; then [ "$n" -gt "$5" ] && return 0; else [ "$n" -lt "$5" ] && return 0; fi
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.3
    done
    echo "$3: $n pixels differ from $2 in $4"
    return 1
}
until_differs() { until_region differs "$@"; }
until_same() { until_region same "$@"; }
# shot NAME until the layer stack's top edge has left the row of the first argument.
until_stack_moves() {
    local now deadline=$((SECONDS + 20))
    while :; do
        shot "$2"
        now=$(pane_top "$2")
        [ -n "$now" ] && [ "$now" != "$1" ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}
# shot NAME until two grabs in a row are alike: the panes' transitions have ended.
settled() {
    local deadline=$((SECONDS + 20))
    shot "$1"
    while :; do
        cp "$work/$1" "$work/previous.png"
        sleep 0.3
        shot "$1"
        [ "$(differing_grabs previous.png "$1")" -lt 20 ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
    done
}
# Whether the window point X, Y of a grab shows the blue paint (blue well above red).
is_paint() {
    local c
    c=$(pixel "$1" "$2" "$3")
    [ -n "$c" ] || return 1
    [ $((16#${c:5:2})) -gt $((16#${c:1:2} + 60)) ]
}
# The canvas between the tool panes and the colour picker, clear of the panels.
canvas="600x520+200+150"
stack="150x300+$((WIDTH - 155))+250"

# The stack menu's item at the row of the first argument (below the stack's top):
# the stack grows (grabbed into the second argument), else the script fails with the
# third; the stack's top as $top, the top entry's as $lt. The item is clicked once
# the program is idle: a click queued while it draws the menu is not taken.
stack_menu() {
    click $((WIDTH - 18)) $((top + 14))
    program_idle 30
    click $((WIDTH - 105)) $((top + $1))
    program_idle 60
    until_stack_moves "$top" "$2" || fail "$3"
    top=$(pane_top "$2")
    lt=$((top + 32))
}
# New Layer (the stack menu's first item) above the current layer, in its group.
new_layer() { stack_menu 42 added.png "New Layer did not add a layer"; }
# New Group (the stack menu's second item), its header and end marker above the
# layer, and the layer moved into it (its information pane › Move Layer Up).
into_new_group() {
    stack_menu 62 group.png "New Group did not add a group"
    # The layer's entry stands under the header and the end marker.
    click $((WIDTH - 18)) $((lt + 56))
    until_differs group.png info.png "200x300+$((WIDTH - 380))+$((lt + 40))" 5000 ||
        fail "the layer's information pane did not open"
    click $((WIDTH - 187)) $((lt + 249))
    program_idle 60
    until_same group.png up.png "200x300+$((WIDTH - 380))+$((lt + 40))" 300 ||
        fail "the layer's information pane did not close"
    until_differs group.png up.png "$stack" 50 || fail "Move Layer Up did not move the layer"
}

if [ "$part" = memory ]; then
    # Ctrl+I: the picture as the painting; Ctrl+T: the tracing picture.
    xdotool mousemove $(at 640 500)
    xdotool key ctrl+i
    file_dialog "$work/block.png"
    wait_until 60 sh -c "xdotool getwindowname $window | grep -q '^block'" || fail "the picture did not open"
    alive "opening the picture" || exit 1
    xdotool key ctrl+t
    file_dialog "$work/trace.png"
    program_idle 60 && settled start.png || fail "the window did not settle after Ctrl+T"
    top=$(pane_top start.png)
    [ -n "$top" ] || { fail "no layer stack at the right edge"; finish_program ""; }
    into_new_group
    # Tools › Tracing › the item at the row of the first argument.
    tracing_item() {
        click 97 8
        xdotool mousemove $(at 128 166)
        program_idle 30
        click 370 "$1"
        program_idle 90 || fail "the program stayed busy after the tracing menu's item at $1"
        alive "the tracing menu's item at $1" || exit 1
    }
    # Two layers more in the group, each with the tracing picture painted on it
    # (Paint Tracing Image); the tracing picture then goes (Clear Tracing Image).
    for k in 1 2; do
        new_layer
        tracing_item 277
    done
    tracing_item 187
    settled before.png || fail "the window did not settle after the tracing picture went"
else
    shot start.png
    top=$(pane_top start.png)
    [ -n "$top" ] || { fail "no layer stack at the right edge"; finish_program ""; }
    # Stroke A on the first layer.
    drag 300 250 700 330
    until_differs start.png a.png "$canvas" 2000 || fail "the first stroke does not show"
    [ "$part" = group ] && into_new_group
    # New Layer above it (in the group), and stroke B on it.
    new_layer
    drag 300 450 700 530
    until_differs added.png before.png "$canvas" 2000 || fail "the second stroke does not show"
    settled before.png || fail "the window did not settle after the second stroke"
    is_paint before.png 500 290 && is_paint before.png 500 490 || fail "the strokes are not where they were drawn"
fi

# A drag of 60 right and 120 down in transform mode: while the button is held both
# strokes show moved; the button is released with the pointer at 560, 420.
drag_moves_both() {
    local live=0 deadline=$((SECONDS + 20))
    xdotool mousemove $(at 500 300) mousedown 1
    for i in $(seq 1 12); do
        xdotool mousemove $(at $((500 + 60 * i / 12)) $((300 + 120 * i / 12)))
        sleep 0.05
    done
    while [ "$SECONDS" -lt "$deadline" ]; do
        grab "$1"
        if is_paint "$1" 560 410 && is_paint "$1" 560 610 && ! is_paint "$1" 500 290; then
            live=1
            break
        fi
        sleep 0.3
    done
    keep "$1"
    xdotool mouseup 1
    [ "$live" = 1 ]
}
# After OK: both strokes moved, nothing left where they were.
moved_both() {
    local point
    for point in "560 410" "560 610"; do
        is_paint "$1" $point || { fail "after OK no paint at $point"; return 1; }
    done
    for point in "500 290" "500 490"; do
        is_paint "$1" $point && { fail "after OK paint left at $point"; return 1; }
    done
    return 0
}
# Undo (Ctrl+Z): both strokes back in one step; redo (Ctrl+Shift+Z): both moved again.
undo_and_redo() {
    xdotool key ctrl+z
    until_same before.png undone.png "$canvas" 200 || fail "undo did not put the strokes back"
    is_paint undone.png 500 290 && is_paint undone.png 500 490 || fail "after undo the strokes are not back"
    xdotool key ctrl+shift+z
    until_same ok.png redone.png "$canvas" 200 || fail "redo did not move the strokes again"
}
panel_area="400x36+$((WIDTH / 2 - 200))+$((HEIGHT - 58))"

# The group's information button (at the left of its header) › Transform…: the
# panes give way to the transform panel along the bottom.
transform_group() {
    click $((WIDTH - 138)) $((lt + 14))
    until_differs before.png ginfo.png "200x300+$((WIDTH - 380))+$((lt + 20))" 5000 ||
        fail "the group's information pane did not open"
    click $((WIDTH - 309)) $((lt + 207))
    until_differs before.png panel.png "$panel_area" 3000 || fail "no transform panel along the bottom"
}
if [ "$part" = memory ]; then
    # kB: the program's resident memory (VmRSS) or its peak (VmHWM).
    status_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$program_pid/status"; }
    # scale_group NAME DX: with memory held so that the program counts 160 MB free
    # (leave_free), the group's Transform…, the zoom tool (Z) dragged DX to the right;
    # once the preview has settled the memory held is set again for 160 MB free, then
    # OK: the program must answer with an alert (refused: dismissed) or take less than
    # was free (its peak resident growth from OK on). Sets $outcome to refused or made;
    # grabs NAME.png once the window settles.
    scale_group() {
        local rss hwm alert= deadline
        leave_free $((160 << 20)) || exit 1
        transform_group
        # The zoom tool's key is taken once the panel has the keyboard: under load the
        # program can still be busy drawing it, and a key sent then moves instead.
        program_idle 30
        xdotool key z
        program_idle 30
        xdotool mousemove $(at 250 400) mousedown 1
        for i in $(seq 1 12); do
            xdotool mousemove $(at $((250 + $2 * i / 12)) 400)
            sleep 0.1
        done
        xdotool mouseup 1
        program_idle 60 && settled "$1-preview.png" || fail "$1: the preview did not settle"
        alive "$1: the preview" || exit 1
        leave_free $((160 << 20)) || exit 1
        rss=$(status_kb VmRSS)
        echo 5 >"/proc/$program_pid/clear_refs"
        xdotool key Return
        # An alert (refused), or the panes back where the preview had none (made); the
        # preview itself can reach where the layer stack stands.
        outcome=
        deadline=$((SECONDS + 90))
        while [ "$SECONDS" -lt "$deadline" ]; do
            alive "$1: OK" || exit 1
            alert=$(xdotool search --all --onlyvisible --pid "$program_pid" --name "not enough memory" 2>/dev/null | head -n1)
            [ -n "$alert" ] && outcome=refused && break
            grab "$1.png"
            [ "$(differing_within "$1-preview.png" "$1.png" "$stack")" -gt 2000 ] && settled "$1.png" && outcome=made && break
            sleep 0.5
        done
        hwm=$(status_kb VmHWM)
        if [ "$outcome" = refused ]; then
            sleep 0.5
            import -window root "$work/$1-alert.png"
            keep "$1-alert.png"
            xdotool windowfocus --sync "$alert" 2>/dev/null
            xdotool key Return
            wait_until 10 sh -c "[ -z \"\$(xdotool search --all --onlyvisible --pid $program_pid --name 'not enough memory')\" ]"
            settled "$1.png" || fail "$1: the window did not settle after the alert"
        elif [ -z "$outcome" ]; then
            fail "$1: OK showed neither an alert nor the panes"
            exit 1
        fi
        alive "$1" || exit 1
        echo "$1: $outcome; resident growth from OK $(((hwm - rss) >> 10)) MB, $((free >> 20)) MB free before"
        [ $(((hwm - rss) << 10)) -lt "$free" ] || fail "$1: the program grew by more than was free"
    }
    # Out of memory in the group, the kernel ends the program rather than a process
    # holding memory.
    echo 1000 >"/proc/$program_pid/oom_score_adj"
    # Three times as large: every layer's block covers the canvas, three layers of
    # 3000 x 2250 cells, more than is free.
    scale_group threefold 600
    [ "$outcome" = refused ] || fail "scaling the group three times was not refused"
    until_same before.png threefold.png "$canvas" 200 || fail "the refused transform changed the painting"
    # A little larger: made, the block grown.
    scale_group larger 40
    [ "$outcome" = made ] || fail "scaling the group a little was refused"
    until_differs before.png larger.png "$canvas" 2000 || fail "the group did not grow"
    # File › Save As: saved.
    save_as_in_group "$work/scaled.vlm"
    finish_in_group "in a 1 GiB memory group the group's threefold scale was refused, a smaller one made within what was free, and the painting saved"
    exit 0
fi

if [ "$part" = painting ]; then
    # Edit › Transform Painting…: the panes give way to the transform panel.
    menu 56 90 162
    until_differs before.png panel.png "$panel_area" 3000 || fail "no transform panel along the bottom"
    drag_moves_both live.png || fail "the painting's strokes did not follow the drag"
    xdotool key Return
    until_differs panel.png ok.png "$stack" 2000 || fail "OK did not end transform mode"
    settled ok.png || fail "the window did not settle after OK"
    moved_both ok.png || finish_program ""
    undo_and_redo
    # Again, then Cancel (Escape): the painting is as it was (moved once).
    menu 56 90 162
    until_differs redone.png panel2.png "$panel_area" 3000 || fail "no transform panel the second time"
    xdotool mousemove $(at 560 420) mousedown 1
    for i in $(seq 1 12); do
        xdotool mousemove $(at $((560 - 10 * i)) $((420 + 5 * i)))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.5
    xdotool key Escape
    until_differs panel2.png cancelled.png "$stack" 2000 || fail "Cancel did not end transform mode"
    until_same redone.png cancelled.png "$canvas" 200 || fail "Cancel changed the painting"
    grep -i "runtime error\|AddressSanitizer" "$work/program.log" && fail "the program reported errors"
    finish_program "the painting moved as one, live, undid and redid as one step, and Cancel kept it"
    exit 0
fi

transform_group
drag_moves_both live.png || fail "the group's strokes did not follow the drag"

# OK (Return) with the pointer resting where the drag ended, over the canvas: the
# panes come back, and the oil brush's outline shows around the pointer and nowhere
# else (it was drawn where the pointer was when Transform… was chosen). Grabbed
# with the pointer still there, then with it on the menu bar: they differ only
# around the pointer.
xdotool key Return
outline_grab() {
    local n
    n=$(differing_within panel.png outline.png "$stack") || return 1
    [ "$n" -gt 2000 ]
}
grab_until outline.png 20 outline_grab || fail "OK did not end transform mode"
grab_settled outline.png || fail "the window did not settle after OK"
keep outline.png
settled ok.png || fail "the window did not settle with the pointer at rest"
around="200x200+460+320"
all=$(differing_within outline.png ok.png "$canvas")
near=$(differing_within outline.png ok.png "$around")
echo "the outline after OK: $near pixels around the pointer, $((all - near)) elsewhere on the canvas"
[ "$near" -gt 20 ] || fail "after OK no outline around the pointer"
[ $((all - near)) -lt 20 ] || fail "after OK an outline shows where the pointer is not"
moved_both ok.png || finish_program ""
n=$(differing_within before.png ok.png "$canvas")
echo "after OK: $n canvas pixels differ from before the transform"
[ "$n" -gt 5000 ] || { fail "the group did not move"; finish_program ""; }
undo_and_redo

grep -i "runtime error\|AddressSanitizer" "$work/program.log" && fail "the program reported errors"
finish_program "the group moved as one, live, undid and redid as one step, with no outline left behind"
