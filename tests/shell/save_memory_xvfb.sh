#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server inside a memory control
# group limited to 1 GiB and saves a painting that fills it, as a person would: a
# noisy JPEG of near the largest size the group admits opened as a painting (Ctrl+I)
# and as the tracing image (Ctrl+T), a few strokes, Ctrl+S, one more stroke and
# SIGTERM, whose recovery copy is written. The program is never killed; both files,
# opened again in a run outside the group, show the painting as it was at each save.
# Exits 77 (skipped) when no X server can start or the machine lets no memory group be
# made (as memory_limit_xvfb.sh). VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
limit=$((1 << 30))
paintings="$work/paintings"
recovered="$XDG_DATA_HOME/Velmora 2/Recovered"
mkdir -p "$paintings"

# The program starts inside the group: a wrapper moves itself there and becomes it.
# Under AddressSanitizer freed blocks would wait in its quarantine, charged to the
# group, where the program's own reading of the memory free cannot count them back.
. "$(dirname "$0")/../support/memory_group.sh"
enter_memory_group velmora_save "$limit" 'export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16"'
# Waits up to 90 s for the file of the first argument, whole (no hidden file beside it).
saved() {
    for _ in $(seq 900); do
        [ -s "$1" ] && [ -z "$(ls -A "$(dirname "$1")" | grep -v '\.vlm$')" ] && return 0
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "$1 was not saved"
    return 1
}

start_program_in_group

# The picture: near the largest the group admits for both commands at once. Opening it
# as a painting takes about 19.5 bytes a pixel at its peak (the picture, the layer's
# cells, the display and its half-size image), after which the tracing image's 4 come
# on top of the 15 the painting keeps; a fifth of the free memory is left over for the
# program's own growth and the sanitizer's shadow.
free=$(program_free)
pixels=$((free * 4 / 5 * 2 / 39))
# A sanitizer's build codes and renders many times slower (and a recovery save must
# end within the minute the watchdog gives it): there a quarter of the pixels keep the
# script's time. The plain build, with the picture at full size, is the one whose
# save was killed before saves were bounded.
if ldd "$real_program" 2>/dev/null | grep -q 'libasan\|libtsan'; then
    pixels=$((pixels / 4))
fi
height=$(awk -v p="$pixels" 'BEGIN { printf "%d\n", sqrt(p * 3 / 4) / 8 * 8 }')
width=$((pixels / height / 8 * 8))
echo "free in the group at start: $((free >> 20)) MiB; the picture: $width x $height"
convert -size "${width}x${height}" xc:gray +noise Random -quality 85 "$work/noise.jpg" ||
    fail "no picture could be made"

xdotool mousemove $(at 640 500)
xdotool key ctrl+i
file_dialog "$work/noise.jpg"
sleep 1
settled "Ctrl+I" 90
title=$(xdotool getwindowname "$window")
case "$title" in noise*) ;; *) fail "after Ctrl+I the window's title is \"$title\"" ;; esac
echo "after Ctrl+I ($SECONDS s) the group holds $(($(group_use) >> 20)) MiB; the program counts $(($(program_free) >> 20)) MiB free"
xdotool key ctrl+t
file_dialog "$work/noise.jpg"
sleep 1
settled "Ctrl+T" 90
echo "after Ctrl+T ($SECONDS s) the group holds $(($(group_use) >> 20)) MiB; the program counts $(($(program_free) >> 20)) MiB free"
painting_grab traced.png
# The pencil takes its colours from the tracing image, noise on noise: turned off (the
# note over the colour wheel), the strokes are in the current colour.
click 930 700

# The canvas inside the panes, where the grabs are compared.
inside=760x480+220+60
pencil_stroke
stroke 300 400 800 700
rest
painting_grab saved.png
[ "$(differing_within traced.png saved.png $inside)" != 0 ] || fail "the strokes did not show"
xdotool key ctrl+s
file_dialog "$paintings/noise.vlm"
saved "$paintings/noise.vlm"
sleep 1
settled "Ctrl+S" 90
echo "after Ctrl+S ($SECONDS s) the group holds $(($(group_use) >> 20)) MiB; the program counts $(($(program_free) >> 20)) MiB free"

# One more stroke, then SIGTERM: the recovery copy has it. The loop takes the signal
# at once and the copy may take a while (the program's watchdog allows a minute).
if [ -n "$program_pid" ]; then
    stroke 300 700 900 300
    painting_grab painted.png
    [ "$(differing_within saved.png painted.png $inside)" != 0 ] || fail "the last stroke did not show"
    kill -TERM "$program_pid"
    for _ in $(seq 900); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$program_pid"
    status=$?
    program_pid=
    [ "$status" = 0 ] || fail "after SIGTERM the program ended with status $status (killed: 137)"
fi
report_group_peak
[ -s "$recovered/noise.vlm" ] || fail "no recovery copy: $(ls "$recovered" 2>/dev/null)"

# ---- both files opened again, outside the group ----------------------------------------
program=$real_program
start_program
alert=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Recovered Painting' 2>/dev/null | head -n1)
[ -n "$alert" ] && { xdotool windowfocus --sync "$alert" 2>/dev/null; xdotool key Return; sleep 1; }
for name in saved painted; do
    if [ "$name" = saved ]; then set -- "$paintings/noise.vlm" saved; else set -- "$recovered/noise.vlm" painted; fi
    [ -s "$1" ] || continue
    menu 20 55 51
    file_dialog "$1"
    sleep 1
    settled "opening $(basename "$1")" 90 || break
    sleep 1
    painting_grab "reopened_$2.png"
    n=$(differing_within "$2.png" "reopened_$2.png" $inside)
    echo "$1 opened again: $n pixels differ from the painting saved"
    [ "$n" = 0 ] || fail "$1 does not show the painting saved"
done
[ -n "$program_pid" ] && terminate "the last run"
finish_program "a painting filling a 1 GiB memory group was saved and kept at SIGTERM, and both files open to it"
