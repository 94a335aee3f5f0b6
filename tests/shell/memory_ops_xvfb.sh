#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server inside a memory control
# group of 1 GiB and works on a 4000 x 3000 painting as a person would: opened from a
# picture (Ctrl+I), exported as JPEG 2000 (refused, its coder needing more than is
# free, with an alert; nothing written), exported as PNG (written: it is coded row by
# row), a new layer merged down (made), then saved with Save As (written). The program is never
# killed. Exits 77 (skipped) when no X server can start or the machine lets no memory
# group be made. VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
program_home LANGUAGE=en

. "$(dirname "$0")/../support/memory_group.sh"
enter_memory_group velmora_memory_ops $((1 << 30))

# A 4000 x 3000 PNG of light bands (the layer stack shows dark over it), small on disk.
mkdir -p "$work/pictures" "$work/paintings"
python3 - "$work/pictures/big.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
w, h = 4000, 3000
packer = zlib.compressobj(9)
rows = []
for y in range(h):
    v = 200 + (y // 100) % 40
    rows.append(packer.compress(b"\0" + bytes((v, 230, 440 - v)) * w))
data = b"".join(rows) + packer.flush()
header = struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY

grab() {
    import -window "$window" "$work/$1"
    keep "$1"
}

start_program_in_group

# ---- Ctrl+I: the picture as a painting -----------------------------------------------
xdotool mousemove $((X + 640)) $((Y + 500))
xdotool key ctrl+i
file_dialog "$work/pictures/big.png"
wait_until 60 sh -c "xdotool getwindowname $window | grep -q '^big'" || fail "the picture did not open as a painting"
alive "opening the picture" || exit 1
sleep 2

# ---- File > Export as JPEG 2000: refused with an alert -------------------------------
echo "the JPEG 2000 export: the program counts $(($(program_free) >> 20)) MiB free before"
menu 20 59 141
type_path "$work/paintings/x.jp2"
alert=$(wait_window "not enough memory" 60)
alive "the JPEG 2000 export" || exit 1
if [ -z "$alert" ]; then
    # Without the sanitizer's overhead the program holds less, and the export may fit:
    # then it is written whole instead.
    if [ -s "$work/paintings/x.jp2" ]; then
        echo "the JPEG 2000 export fitted in this build and was written"
        jp2=written
        mv "$work/paintings/x.jp2" "$work/paintings/fitted.jp2"
    else
        fail "the JPEG 2000 export neither showed an alert nor wrote x.jp2"
    fi
else
    sleep 0.5
    jp2=refused
    import -window root "$work/alert_export.png"
    keep alert_export.png
    xdotool windowfocus --sync "$alert" 2>/dev/null
    xdotool key Return
    sleep 1
fi
[ -e "$work/paintings/x.jp2" ] && fail "the refused export wrote x.jp2"

# ---- File > Export as PNG: written ---------------------------------------------------
menu 20 59 141
type_path "$work/paintings/x.png"
wait_file "$work/paintings/x.png" 60 || fail "the PNG export wrote nothing"
alive "the PNG export" || exit 1
[ "$(head -c 8 "$work/paintings/x.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "x.png is no PNG"

# ---- a new layer, merged down --------------------------------------------------------
sleep 1
grab layers0.png
top=$(pane_top layers0.png)
new_layer "$top" layers1.png
top1=$layer_top
echo "New Layer: the layer stack's top from $top to $top1"
lt=$((top1 + 32))
echo "Merge Down: the program counts $(($(program_free) >> 20)) MiB free before"
click $((WIDTH - 18)) $((lt + 16))
sleep 1
grab layer_info.png
click $((WIDTH - 196)) $((lt + 252))
top2=$(wait_top '[ "$t" = "$top" ]' merged.png)
alive "merging down" || exit 1
echo "Merge Down: the layer stack's top from $top1 to $top2"
[ "$top2" = "$top" ] || fail "Merge Down left two layers"

# ---- File > Save As: saved -----------------------------------------------------------
save_as_in_group "$work/paintings/big.vlm"
finish_in_group "in a 1 GiB memory group a 4000 x 3000 painting was exported (JPEG 2000 ${jp2:-neither}, PNG written), merged and saved"
