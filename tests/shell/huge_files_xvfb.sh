#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server inside a memory control
# group limited to 1 GiB and opens pictures whose files are as large as their pixels,
# as a person would: a 24-bit BMP and a 24-bit TGA of 20000 x 20000 pixels (1.2 GB
# each, made sparse here, so they take no disk), each as a painting (Ctrl+I) and as
# the tracing image (Ctrl+T). A file is never read whole before its size is checked:
# each is refused with an alert that names its size and why (the BMP reader's bound,
# named as the limit of BMP files; the TGA's need), and the program lives on. Then a
# TGA as common tools write it (run-length coded, an image id, no footer, rows from
# the bottom) opens as a painting the right way up, chosen by its name alone in the
# folder Ctrl+I's dialog opens in (that of the pictures before), and the painting
# saves (Ctrl+S). The pictures need gigabytes in either build, so this runs in both.
# Exits 77 (skipped) when no X server can start or no memory group can be made here
# (as memory_limit_xvfb.sh). VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

. "$(dirname "$0")/../support/memory_group.sh"
enter_memory_group velmora_files $((1 << 30))

# The pictures: headers written, the rest of each file a hole.
mkdir -p "$work/pictures"
sparse_bmp "$work/pictures/wide.bmp" 20000
python3 - "$work/pictures" <<'EOF'
import os, struct, sys
folder, side = sys.argv[1], 20000
with open(os.path.join(folder, "wide.tga"), "wb") as out:
    out.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, side, side, 24, 0))
    out.truncate(18 + side * side * 3)
# 600 x 400, red above blue, run-length coded in packets that run on from row to row,
# with an image id and no footer, its rows from the bottom (B, G, R pixels).
width, height = 600, 400
pixels = b"".join((b"\x20\x30\xc0" if y < height // 2 else b"\xc0\x30\x20") * width for y in reversed(range(height)))
packets, at = bytearray(), 0
while at < width * height:
    n = 1
    while n < 128 and at + n < width * height and pixels[3 * (at + n) : 3 * (at + n) + 3] == pixels[3 * at : 3 * at + 3]:
        n += 1
    packets += bytes([0x80 | (n - 1)]) + pixels[3 * at : 3 * at + 3]
    at += n
ident = b"made by a tool"
with open(os.path.join(folder, "halves.tga"), "wb") as out:
    out.write(struct.pack("<BBBHHBHHHHBB", len(ident), 0, 10, 0, 0, 0, 0, 0, width, height, 24, 0))
    out.write(ident + bytes(packets))
EOF

start_program_in_group

# (command, picture, what it is opened as, the alert's heading, words its text holds).
# The BMP is above what the platform's BMP reader takes (16384 x 16384 pixels), and is
# refused by that bound, named as the limit of BMP files; the TGA by the memory it
# needs.
bmp_words="The picture is 20000 × 20000 pixels. A BMP file of more than 268 megapixels cannot be read."
for step in "ctrl+i wide.bmp painting too.large bmp" "ctrl+t wide.bmp tracing too.large bmp" \
    "ctrl+i wide.tga painting not.enough.memory tga" "ctrl+t wide.tga tracing not.enough.memory tga"; do
    set -- $step
    words="The picture is 20000 × 20000 pixels and needs"
    [ "$5" = bmp ] && words=$bmp_words
    refused_open "$1" "$work/pictures/$2" "$2 as the $3" "alert_${2/./_}_$3.png" "${4//./ }" "$words" || break
done

# The TGA a tool wrote opens as a painting, red above blue. The dialog opens where the
# pictures before came from: the file's name alone is typed.
if [ -n "$program_pid" ]; then
    xdotool mousemove $(at 640 500)
    xdotool key ctrl+i
    file_dialog "halves.tga"
    wait_until 30 sh -c "xdotool getwindowname $window | grep -q '^halves'" || fail "the TGA did not open"
    alive "opening halves.tga" && sleep 1 && painting_grab halves.png
    # The mean rows of the red and of the blue pixels in the grab.
    read -r red blue < <(command convert "$work/halves.png" -depth 8 ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
parts = data.split(maxsplit=4)
width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
rows = {"red": [], "blue": []}
for i in range(0, len(pixels) - 2, 3):
    r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
    if abs(g - 0x30) < 12 and abs(r - 0x20) < 12 and abs(b - 0xc0) < 12:
        rows["blue"].append(i // 3 // width)
    elif abs(g - 0x30) < 12 and abs(b - 0x20) < 12 and abs(r - 0xc0) < 12:
        rows["red"].append(i // 3 // width)
mean = lambda v: sum(v) // len(v) if len(v) > 1000 else -1
print(mean(rows["red"]), mean(rows["blue"]))')
    echo "the red half's mean row: $red, the blue half's: $blue"
    [ "${red:--1}" -ge 0 ] && [ "${blue:--1}" -ge 0 ] || fail "the TGA's colours do not show"
    [ "${red:-0}" -lt "${blue:-0}" ] || fail "the TGA shows upside down"
fi

# The painting saves.
saves_after_refusals "20000 x 20000 BMP and TGA files were refused by their size within a 1 GiB memory group, a tool's TGA opened the right way up, and the painting saved"
