#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server inside a memory control
# group limited to 1 GiB, and opens pictures whose decode takes several times their
# pixels, as a person would: a 9000 x 9000 JPEG 2000 of 0.3 MB (OpenJPEG holds every
# sample as 32 bits beside the picture) and a 9000 x 9000 BMP (Qt's reader decodes
# into an image of its own), each as a painting (Ctrl+I) and as the tracing image
# (Ctrl+T). Each is refused with an alert that names its size and need, the program
# lives on, and the untouched painting then saves (Ctrl+S). Exits 77 (skipped) when no
# X server can start or no memory group can be made here (as memory_limit_xvfb.sh).
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en
limit=$((1 << 30))

. "$(dirname "$0")/../support/memory_group.sh"
trap end_with_group EXIT
if ! make_memory_group velmora_decode "$limit"; then
    echo "no memory control group can be made here: skipped"
    exit 77
fi
echo "memory group: $group"

group_wrapper "$work/limited.sh" "$program"
real_program=$program
program="$work/limited.sh"

# The pictures: the JPEG 2000 from the test data, and a 24-bit BMP of 9000 x 9000 (243
# MB, every row present) made here.
mkdir -p "$work/pictures"
cp "$(dirname "$0")/../data/pictures/wide_9000.jp2" "$work/pictures/wide.jp2"
python3 - "$work/pictures/wide.bmp" <<'EOF'
import struct, sys
side = 9000
row = (side * 3 + 3) // 4 * 4
with open(sys.argv[1], "wb") as out:
    out.write(b"BM" + struct.pack("<IHHI", 54 + row * side, 0, 0, 54))
    out.write(struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, row * side, 2835, 2835, 0, 0))
    line = bytes([0x30, 0x60, 0xC0]) * side + b"\0" * (row - side * 3)
    for _ in range(side):
        out.write(line)
EOF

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
for step in "ctrl+t wide.jp2 tracing" "ctrl+i wide.jp2 painting" "ctrl+t wide.bmp tracing" "ctrl+i wide.bmp painting"; do
    set -- $step
    name="${2/./_}_$3"
    xdotool mousemove $((X + 640)) $((Y + 500))
    xdotool key "$1"
    file_dialog "$work/pictures/$2"
    alert=$(alert_window "not enough memory")
    alive "$2 as the $3" || break
    if [ -z "$alert" ]; then
        fail "opening $2 as the $3 showed no alert"
        continue
    fi
    sleep 0.5
    import -window root "$work/alert_$name.png"
    keep "alert_$name.png"
    xdotool windowfocus --sync "$alert" 2>/dev/null
    xdotool key Return
    for _ in $(seq 100); do
        [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name "not enough memory" 2>/dev/null)" ] && break
        sleep 0.1
    done
    alive "after the alert for $2 as the $3" || break
    title=$(xdotool getwindowname "$window")
    case "$title" in Untitled*) ;; *) fail "after $2 as the $3 the window's title is \"$title\"" ;; esac
done

# The painting still saves.
if [ -n "$program_pid" ]; then
    xdotool mousemove $((X + 640)) $((Y + 500))
    xdotool key ctrl+s
    file_dialog "$work/saved.vlm"
    wait_file "$work/saved.vlm" 30 || fail "the painting was not saved after the refusals"
    alive "after saving"
fi
peak=$(cat "$group/memory.max_usage_in_bytes" "$group/memory.peak" 2>/dev/null | head -n1)
echo "the group's peak use: $((${peak:-0} >> 20)) MiB of $((limit >> 20)) MiB"
[ -n "$program_pid" ] && terminate "the end"
program=$real_program
finish_program "pictures whose decode would not fit were refused within a 1 GiB memory group, and the painting saved"
