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
limit=$((1 << 30))

. "$(dirname "$0")/../support/memory_group.sh"
trap end_with_group EXIT
if ! make_memory_group velmora_memory "$limit"; then
    echo "no memory control group can be made here: skipped"
    exit 77
fi
echo "memory group: $group"

# The program starts inside the group: a wrapper moves itself there and becomes it.
group_wrapper "$work/limited.sh" "$program"
real_program=$program
program="$work/limited.sh"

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

# Waits up to 60 seconds for the alert headed by the first argument; echoes it.
alert_window() {
    local alert=
    for _ in $(seq 600); do
        kill -0 "$program_pid" 2>/dev/null || break
        alert=$(xdotool search --all --onlyvisible --pid "$program_pid" --name "$1" 2>/dev/null | head -n1)
        [ -n "$alert" ] && break
        sleep 0.1
    done
    echo "$alert"
}
alive() {
    kill -0 "$program_pid" 2>/dev/null && return 0
    wait "$program_pid"
    fail "$1: the program ended with status $?"
    program_pid=
    return 1
}

start_program
grep -q "^$program_pid\$" "$group/cgroup.procs" || fail "the program is not in the memory group"

# (command, picture, what it is opened as)
for step in "ctrl+i wide painting" "ctrl+t huge tracing"; do
    set -- $step
    xdotool mousemove $((X + 640)) $((Y + 500))
    xdotool key "$1"
    file_dialog "$work/pictures/$2.png"
    alert=$(alert_window "not enough memory")
    alive "$3" || break
    if [ -z "$alert" ]; then
        fail "opening $2.png as the $3 showed no alert"
        continue
    fi
    sleep 0.5
    import -window root "$work/alert_$3.png"
    keep "alert_$3.png"
    xdotool windowfocus --sync "$alert" 2>/dev/null
    xdotool key Return
    for _ in $(seq 100); do
        [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name "not enough memory" 2>/dev/null)" ] && break
        sleep 0.1
    done
    alive "after the $3 alert" || break
    title=$(xdotool getwindowname "$window")
    case "$title" in Untitled*) ;; *) fail "after the $3 the window's title is \"$title\"" ;; esac
done
# How high the group's use went, for the log.
peak=$(cat "$group/memory.max_usage_in_bytes" "$group/memory.peak" 2>/dev/null | head -n1)
echo "the group's peak use: $((${peak:-0} >> 20)) MiB of $((limit >> 20)) MiB"
[ -n "$program_pid" ] && terminate "the end"
program=$real_program
finish_program "large pictures were refused within a 1 GiB memory group, and the program lived on"
