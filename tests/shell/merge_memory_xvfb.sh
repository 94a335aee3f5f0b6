#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server inside a memory control
# group of 1 GiB, with its runtime folder (where the undo history lives) in memory, as
# a desktop session's is, and merges down near the limit as a person would: a noisy
# picture opened as a painting (Ctrl+I), a new layer, the same picture as the tracing
# image (Ctrl+T) painted into it (Tools › Tracing › Paint Tracing Image). With other
# memory held so that what is left would not hold the merge's undo step, Tools › Layer ›
# Merge Down is refused with an alert and both layers stay; with that memory given back
# it is made, growing no more than what was free, and the painting is saved with Save
# As. The program is never killed. Exits 77 (skipped) when no X server can start, the
# machine lets no memory group be made or has no folder in memory (/dev/shm).
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
limit=$((1 << 30))
mkdir -p "$work/paintings"

if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" != tmpfs ]; then
    echo "no folder in memory (/dev/shm): skipped"
    exit 77
fi
runtime=$(mktemp -d /dev/shm/velmora-runtime-XXXXXX)
# Under AddressSanitizer freed blocks would wait in its quarantine, charged to the
# group, where the program's own reading of the memory free cannot count them back.
. "$(dirname "$0")/../support/memory_group.sh"
enter_memory_group velmora_merge "$limit" "export XDG_RUNTIME_DIR=\"$runtime\"" \
    'export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16"'
end_merge() {
    local status=$?
    rm -rf "$runtime"
    (exit "$status")
    end_with_group
}
trap end_merge EXIT

# Tools, then the submenu on the row of the first argument, then its item at the second
# and third.
tools_item() {
    click 97 8
    xdotool mousemove $(at 123 "$1")
    sleep 0.8
    xdotool mousemove $(at 330 "$1")
    sleep 0.8
    click "$2" "$3"
}

start_program_in_group

# ---- a painting of two layers of noise ---------------------------------------------
# Light noise, so that the layer stack shows dark over it.
width=2800 height=2100
convert -size ${width}x${height} xc:gray +noise Random -fill white -colorize 60% -quality 85 "$work/noise.jpg" ||
    fail "no picture could be made"
xdotool mousemove $(at 640 500)
xdotool key ctrl+i
file_dialog "$work/noise.jpg"
sleep 1
settled "Ctrl+I" 90 || exit 1
title=$(xdotool getwindowname "$window")
case "$title" in noise*) ;; *) fail "after Ctrl+I the window's title is \"$title\"" ;; esac
grab layers0.png
keep layers0.png
top=$(pane_top layers0.png)
new_layer "$top" layers1.png
top1=$layer_top
xdotool key ctrl+t
file_dialog "$work/noise.jpg"
sleep 1
settled "Ctrl+T" 90 || exit 1
tools_item 166 360 277
settled "Paint Tracing Image" 90 || exit 1
painting_grab painting.png
echo "two layers of $width x $height ($SECONDS s): the group holds $(($(group_use) >> 20)) MiB"

# ---- Merge Down with too little left: refused, both layers kept ----------------------
# The step records both layers, about 6 bytes a pixel each; what is left is the check's
# reserve and a third of that, as the program counts it just before, so that a check
# without the step admits the merge and its step does not fit.
step=$((2 * 6 * width * height))
leave_free $(((32 << 20) + step / 3)) || exit 1
echo "memory held: $((free >> 20)) MiB free, the step about $((step >> 20)) MiB"
tools_item 143 360 301
alert=$(memory_alert "not enough memory")
alive "Merge Down near the limit" || exit 1
if [ -z "$alert" ]; then
    fail "Merge Down near the limit showed no alert"
    exit 1
else
    sleep 0.5
    import -window root "$work/alert_merge.png"
    keep alert_merge.png
    xdotool windowfocus --sync "$alert" 2>/dev/null
    xdotool key Return
    settled "after the alert" 30
    refused=$(wait_top '[ "$t" = "$top1" ]' refused.png)
    [ "$refused" = "$top1" ] || fail "the refused Merge Down changed the layer stack"
    painting_grab refused_painting.png
    [ "$(differing_within painting.png refused_painting.png 760x480+220+60)" = 0 ] ||
        fail "the refused Merge Down changed the painting"
fi

# ---- the memory given back: Merge Down is made within what was free -------------------
release_memory
sleep 1
free=$(program_free)
echo 0 >"$group/memory.max_usage_in_bytes" 2>/dev/null || echo 0 >"$group/memory.peak" 2>/dev/null
before=$(cat "$group/memory.usage_in_bytes" "$group/memory.current" 2>/dev/null | head -n1)
history=$(du -sb "$runtime" | cut -f1)
tools_item 143 360 301
merged=$(wait_top '[ "$t" = "$top" ]' merged.png)
alive "Merge Down" || exit 1
[ "$merged" = "$top" ] || fail "Merge Down left two layers"
settled "Merge Down" 90
peak=$(cat "$group/memory.max_usage_in_bytes" "$group/memory.peak" 2>/dev/null | head -n1)
step=$(($(du -sb "$runtime" | cut -f1) - history))
echo "Merge Down grew the group by $(((peak - before) >> 20)) MiB of $((free >> 20)) MiB free, its undo step $((step >> 20)) MiB of it"
[ $((peak - before)) -le "$free" ] || fail "Merge Down grew past the memory free"
# Beside its step (the layers' cells it adds: none here) the merge needs no more than
# the reserve its check adds.
[ $((peak - before - step)) -le $((32 << 20)) ] || fail "Merge Down grew by more than its undo step and the reserve"

# ---- File > Save As: saved -----------------------------------------------------------
save_as_in_group "$work/paintings/merged.vlm"
settled "saving" 120
finish_in_group "in a 1 GiB memory group with the history in memory, Merge Down near the limit was refused, then made, and the painting saved"
