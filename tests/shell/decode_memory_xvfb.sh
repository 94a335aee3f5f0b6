#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server inside a memory control
# group limited to 1 GiB, and opens pictures whose decode takes several times their
# pixels, as a person would: a 9000 x 9000 JPEG 2000 of 0.3 MB (OpenJPEG holds every
# sample as 32 bits beside the picture) and a 12000 x 12000 BMP (Qt's reader decodes
# into an image of its own: the picture's 576 MB would fit, twice them do not), each
# as a painting (Ctrl+I) and as the tracing image (Ctrl+T). Each is refused with an
# alert that names its size and need, the program lives on, and the untouched
# painting then saves (Ctrl+S). Exits 77 (skipped) when no X server can start or no
# memory group can be made here (as memory_limit_xvfb.sh). VELMORA_SCREENSHOTS=folder
# keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

. "$(dirname "$0")/../support/memory_group.sh"
enter_memory_group velmora_decode $((1 << 30))

# The pictures: the JPEG 2000 from the test data, and a 24-bit BMP of 12000 x 12000
# (432 MB) made here, its header written and the rest a hole: only the header is read
# before the refusal.
mkdir -p "$work/pictures"
cp "$(dirname "$0")/../data/pictures/wide_9000.jp2" "$work/pictures/wide.jp2"
sparse_bmp "$work/pictures/wide.bmp" 12000

start_program_in_group

# (command, picture, what it is opened as)
for step in "ctrl+t wide.jp2 tracing" "ctrl+i wide.jp2 painting" "ctrl+t wide.bmp tracing" "ctrl+i wide.bmp painting"; do
    set -- $step
    refused_open "$1" "$work/pictures/$2" "$2 as the $3" "alert_${2/./_}_$3.png" || break
done

# The painting still saves.
saves_after_refusals "pictures whose decode would not fit were refused within a 1 GiB memory group, and the painting saved"
