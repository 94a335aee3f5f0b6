#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server inside a memory control
# group limited to 1 GiB, and opens large pictures as a person would: a 20000 x 20000
# PNG as a painting (Ctrl+I) and a 32000 x 32000 one as the tracing image (Ctrl+T).
# Each small on disk, each would need gigabytes: both are refused with an alert that
# names the size, and the program lives on. Exits 77 (skipped) when no X server can
# start or the machine lets no memory group be made (cgroup v2 with the memory
# controller delegated, or a cgroup v1 memory hierarchy, written as root).
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

# The program starts inside the group: a wrapper moves itself there and becomes it.
. "$(dirname "$0")/../support/memory_group.sh"
enter_memory_group velmora_memory $((1 << 30))

# A 20000 x 20000 one-bit PNG of 8 KB: rows of zeros, compressed.
mkdir -p "$work/pictures"
python3 - "$work/pictures/wide.png" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
side = 20000
row = b"\0" * (1 + (side + 7) // 8)
packer = zlib.compressobj(9)
data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
header = struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))
EOF
cp "$(dirname "$0")/../data/documents/zeros_32000.png" "$work/pictures/huge.png"

start_program_in_group

# (command, picture, what it is opened as)
for step in "ctrl+i wide painting" "ctrl+t huge tracing"; do
    set -- $step
    refused_open "$1" "$work/pictures/$2.png" "$2.png as the $3" "alert_$3.png" || break
done
finish_in_group "large pictures were refused within a 1 GiB memory group, and the program lived on"
