#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server and saves a painting on a
# real small disk (a tmpfs mounted for the test), as a person whose disk fills up
# would: saved once, the disk then filled, Ctrl+S and File > Export are refused with
# "The disk is full."; the disk made read-only, Ctrl+S is refused with "The disk is
# read-only."; each time the painting saved before keeps its bytes and nothing else is
# left on the disk. With room again, Ctrl+S saves and the file opens to the painting.
# The alerts' titles are read from their windows, their words from the program's log.
# Exits 77 (skipped) when no X server can start or no disk can be mounted (not root).
# VELMORA_SCREENSHOTS=folder keeps the grabs.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24
. "$(dirname "$0")/../support/memory_group.sh"
program_home LANGUAGE=en
disk="$work/disk"
painting="$disk/harbour.vlm"
mkdir -p "$disk"

# The disk goes before the work folder: the program ends first, as it holds files there.
end_with_disk() {
    local status=$?
    [ -n "${program_pid:-}" ] && kill -TERM "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    program_pid=
    mountpoint -q "$disk" && umount "$disk"
    (exit "$status")
    cleanup
}
trap end_with_disk EXIT
if ! mount -t tmpfs -o size=8m,mode=0777 velmora-disk "$disk" 2>/dev/null; then
    echo "no disk can be mounted here: skipped"
    exit 77
fi

# The files on the disk but the filler, one a line.
on_disk() { ls -A "$disk" | grep -vx filler; }

# refused_save KEYS WHAT WORDS GRAB: the command of KEYS (a key, or "export PATH") is
# refused with the file alert headed "could not be read or written" whose words are
# WORDS; grabbed into GRAB and dismissed; the saved painting keeps its bytes and only
# it is left on the disk. WHAT names the command in failures.
refused_save() {
    local before alert title said
    before=$(grep -ac '^alert: ' "$work/program.log" 2>/dev/null)
    rest
    case "$1" in
    export\ *)
        menu 20 59 141
        type_path "${1#export }"
        ;;
    *) xdotool key "$1" ;;
    esac
    alert=$(wait_window 'could not be read or written' 60)
    if [ -z "$alert" ]; then
        fail "$2 showed no alert"
        return
    fi
    sleep 0.5
    import -window root "$work/$4"
    keep "$4"
    title=$(xdotool getwindowname "$alert" 2>/dev/null)
    said=$(alert_words "$before")
    echo "$2: the alert \"$title\" says: ${said#alert: }"
    [ "$said" = "alert: The file could not be read or written. | $3" ] || fail "$2: the alert's words are \"$said\""
    xdotool windowfocus --sync "$alert" 2>/dev/null
    xdotool key Return
    wait_until 10 sh -c "! xdotool search --all --onlyvisible --pid $program_pid --name 'read or written' >/dev/null 2>&1" ||
        fail "$2: the alert did not go"
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended at $2"
    [ "$(md5sum <"$painting")" = "$saved" ] || fail "$2 changed the painting saved before"
    [ "$(on_disk)" = harbour.vlm ] || fail "$2 left on the disk: $(on_disk | tr '\n' ' ')"
}

start_program
pencil_stroke
stroke 300 300 700 500
rest

# ---- saved once, with room --------------------------------------------------------------
menu 20 63 119
type_path "$painting"
wait_file "$painting" || fail "Save As wrote no painting on the disk"
sleep 1
saved=$(md5sum <"$painting")
echo "saved: $(stat -c %s "$painting") bytes on a disk of $(df -k --output=size "$disk" | tail -n1) KiB"

# ---- the disk full ----------------------------------------------------------------------
# Filled to its last block: the painting with one more stroke cannot go anywhere.
dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null
echo "the disk filled: $(df -k --output=avail "$disk" | tail -n1) KiB free"
stroke 300 600 900 300
rest
painting_grab painted.png
refused_save ctrl+s "Ctrl+S on a full disk" "The painting could not be saved. The disk is full." alert_full.png
refused_save "export $disk/harbour.png" "Export to a full disk" \
    "The picture could not be exported. The disk is full." alert_export.png

# ---- the disk read-only -----------------------------------------------------------------
rm -f "$disk/filler"
mount -o remount,ro "$disk" || fail "the disk could not be made read-only"
refused_save ctrl+s "Ctrl+S on a read-only disk" "The painting could not be saved. The disk is read-only." \
    alert_read_only.png

# ---- room again: saved, and it opens to the painting -------------------------------------
mount -o remount,rw "$disk" || fail "the disk could not be made writable again"
rest
xdotool key ctrl+s
wait_until 30 sh -c "[ \"\$(md5sum <'$painting')\" != '$saved' ]" || fail "Ctrl+S with room did not save"
sleep 1
[ "$(grep -ac '^alert: ' "$work/program.log")" = 3 ] ||
    fail "alerts other than the three refusals: $(grep -a '^alert: ' "$work/program.log")"
[ "$(on_disk)" = harbour.vlm ] || fail "the save left on the disk: $(on_disk | tr '\n' ' ')"
terminate "the save with room"

start_program
menu 20 55 51
file_dialog "$painting"
wait_until 30 sh -c "xdotool getwindowname $window | grep -q '^harbour'" || fail "the painting saved did not open"
sleep 2
painting_grab reopened.png
n=$(differing_grabs painted.png reopened.png)
echo "the painting saved with room again: $n pixels differ from the painting as it was painted"
[ "$n" = 0 ] || fail "the painting saved with room again does not show the painting"
terminate "the end"

finish_program "on a full and on a read-only disk Save and Export said why and kept the painting saved before; with room it saved"
