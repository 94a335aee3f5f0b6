# Memory control groups for the tests that run a program near a memory limit, sourced
# by them. Needs root and cgroup v2 with the memory controller delegatable, or a
# cgroup v1 memory hierarchy. The window tests' forms below (from enter_memory_group
# on) use the session of xvfb_session.sh.

# make_memory_group NAME BYTES: makes the group NAME_<pid> of BYTES, without swap where
# the machine has it, and sets `group` to its folder and `group_limit` to BYTES; fails
# when none can be made.
group=
group_limit=0
make_memory_group() {
    local name=$1_$$ limit=$2 own parent
    group_limit=$limit
    # cgroup v2: a child of the script's group takes processes only while that group
    # has no controllers enabled for its children and no processes of its own, so the
    # new group goes beside the script's group's parent level: under the root's.
    if [ -f /sys/fs/cgroup/cgroup.controllers ] && grep -qw memory /sys/fs/cgroup/cgroup.controllers; then
        own=$(sed -n 's/^0:://p' /proc/self/cgroup)
        for parent in "/sys/fs/cgroup${own%/*}" /sys/fs/cgroup; do
            grep -qw memory "$parent/cgroup.subtree_control" 2>/dev/null ||
                echo +memory >"$parent/cgroup.subtree_control" 2>/dev/null || continue
            group="$parent/$name"
            if mkdir "$group" 2>/dev/null && echo "$limit" >"$group/memory.max" 2>/dev/null; then
                echo 0 >"$group/memory.swap.max" 2>/dev/null
                return 0
            fi
            rmdir "$group" 2>/dev/null
            group=
        done
    fi
    # cgroup v1: a child of the script's own memory group.
    own=$(sed -n 's/^[0-9]*:\([^:]*,\)\{0,1\}memory\(,[^:]*\)\{0,1\}:\(.*\)$/\3/p' /proc/self/cgroup)
    if [ -d "/sys/fs/cgroup/memory$own" ]; then
        group="/sys/fs/cgroup/memory${own%/}/$name"
        if mkdir "$group" 2>/dev/null && echo "$limit" >"$group/memory.limit_in_bytes" 2>/dev/null; then
            echo "$limit" >"$group/memory.memsw.limit_in_bytes" 2>/dev/null
            return 0
        fi
        rmdir "$group" 2>/dev/null
        group=
    fi
    return 1
}

remove_memory_group() {
    [ -n "$group" ] && rmdir "$group" 2>/dev/null
    return 0
}

# group_wrapper FILE PROGRAM [LINE...]: writes FILE, a script that moves itself into the
# group, runs the LINEs (exports) and becomes PROGRAM with its arguments.
group_wrapper() {
    local file=$1 target=$2 line
    shift 2
    {
        echo '#!/usr/bin/env bash'
        echo "echo \$\$ >\"$group/cgroup.procs\" || exit 1"
        for line in "$@"; do echo "$line"; done
        echo "exec \"$target\" \"\$@\""
    } >"$file"
    chmod +x "$file"
}

# The exit trap of a window test in a group: the program and the processes holding
# memory end, the group goes, then the session's own clean-up runs with the script's
# status (it exits).
end_with_group() {
    local status=$?
    [ -n "${program_pid:-}" ] && kill -TERM "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    release_memory
    remove_memory_group
    (exit "$status")
    cleanup
}

# enter_memory_group NAME BYTES [LINE...]: a window test's start inside a memory group:
# sets the exit trap (end_with_group), makes the group (exits 77, skipped, where none
# can be made) and points $program at a wrapper that starts it inside the group, with
# the LINEs run first (as group_wrapper); $real_program keeps the program itself.
enter_memory_group() {
    local name=$1 limit=$2
    shift 2
    trap end_with_group EXIT
    if ! make_memory_group "$name" "$limit"; then
        echo "no memory control group can be made here: skipped"
        exit 77
    fi
    echo "memory group: $group"
    group_wrapper "$work/limited.sh" "$program" "$@"
    real_program=$program
    program="$work/limited.sh"
}

# Starts the program (start_program, with its arguments) and checks that it runs in
# the group.
start_program_in_group() {
    start_program "$@"
    grep -q "^$program_pid\$" "$group/cgroup.procs" || fail "the program is not in the memory group"
}

# alive WHAT: 0 while the program runs; once it has ended, fails naming WHAT and its
# exit status (137 when the kernel killed it), clears $program_pid and answers 1.
alive() {
    kill -0 "$program_pid" 2>/dev/null && return 0
    wait "$program_pid"
    fail "$1: the program ended with status $? (killed: 137)"
    program_pid=
    return 1
}

# The id of the program's alert headed by the first argument, once it shows (up to
# 60 s); nothing when none came or the program ended.
memory_alert() {
    local alert=
    for _ in $(seq 600); do
        kill -0 "$program_pid" 2>/dev/null || break
        alert=$(xdotool search --all --onlyvisible --pid "$program_pid" --name "$1" 2>/dev/null | head -n1)
        [ -n "$alert" ] && break
        sleep 0.1
    done
    echo "$alert"
}

# The alert the program told of in its log ("alert: title | text") after the number
# of the first argument had been, waited for (up to 10 s); nothing when none came.
alert_words() {
    for _ in $(seq 100); do
        if [ "$(grep -ac '^alert: ' "$work/program.log" 2>/dev/null)" -gt "$1" ]; then
            grep -a '^alert: ' "$work/program.log" | tail -n1
            return
        fi
        sleep 0.1
    done
}

# refused_open KEY FILE WHAT GRAB [ALERT] [WORDS]: opens FILE with the command of KEY as
# a person would; it must be refused with an alert headed by ALERT ("not enough
# memory" unless given; grabbed into GRAB and dismissed) whose words hold WORDS when
# given, and leave the untitled painting, WHAT naming the open in failures. 1 when
# the program ended, 0 otherwise.
refused_open() {
    local alert title words before heading=${5:-not enough memory}
    before=$(grep -ac '^alert: ' "$work/program.log" 2>/dev/null)
    xdotool mousemove $((X + 640)) $((Y + 500))
    echo "$3: the program counts $(($(program_free) >> 20)) MiB free before"
    xdotool key "$1"
    file_dialog "$2"
    alert=$(memory_alert "$heading")
    alive "$3" || return 1
    if [ -z "$alert" ]; then
        fail "opening $3 showed no alert"
        return 0
    fi
    sleep 0.5
    import -window root "$work/$4"
    keep "$4"
    if [ -n "${6:-}" ]; then
        words=$(alert_words "$before")
        echo "the alert for $3 says: $words"
        case "$words" in *"$6"*) ;; *) fail "the alert for $3 does not say \"$6\"" ;; esac
    fi
    xdotool windowfocus --sync "$alert" 2>/dev/null
    xdotool key Return
    for _ in $(seq 100); do
        [ -z "$(xdotool search --all --onlyvisible --pid "$program_pid" --name "$heading" 2>/dev/null)" ] && break
        sleep 0.1
    done
    alive "after the alert for $3" || return 1
    title=$(xdotool getwindowname "$window")
    case "$title" in Untitled*) ;; *) fail "after $3 the window's title is \"$title\"" ;; esac
    return 0
}

# sparse_bmp FILE SIDE: a 24-bit BMP of SIDE x SIDE pixels whose file is as large as
# its pixels, its header written and the rest a hole (no disk taken, zeros read).
sparse_bmp() {
    python3 - "$1" "$2" <<'EOF'
import struct, sys
side = int(sys.argv[2])
row = (side * 3 + 3) // 4 * 4
with open(sys.argv[1], "wb") as out:
    out.write(b"BM" + struct.pack("<IHHI", 54 + row * side, 0, 0, 54))
    out.write(struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, row * side, 2835, 2835, 0, 0))
    out.truncate(54 + row * side)
EOF
}

# The end of a test of refusals: the painting saves with Ctrl+S (when the program
# still runs), then finish_in_group with the message of the first argument.
saves_after_refusals() {
    if [ -n "$program_pid" ]; then
        xdotool mousemove $((X + 640)) $((Y + 500))
        xdotool key ctrl+s
        file_dialog "$work/saved.vlm"
        wait_file "$work/saved.vlm" 30 || fail "the painting was not saved after the refusals"
        alive "after saving"
    fi
    finish_in_group "$1"
}

# save_as_in_group FILE: File › Save As to FILE; the file must come (up to 120 s) and
# the program live on (the script exits when it ended).
save_as_in_group() {
    rest
    menu 20 63 119
    type_path "$1"
    wait_file "$1" 120 || fail "the painting was not saved"
    alive "saving" || exit 1
}

# A window test's end in its group: the group's peak logged, the program ended and
# finish_program with the message of the first argument.
finish_in_group() {
    report_group_peak
    [ -n "$program_pid" ] && terminate "the end"
    program=$real_program
    finish_program "$1"
}

# How high the group's use went, for the log.
report_group_peak() {
    local peak
    peak=$(cat "$group/memory.max_usage_in_bytes" "$group/memory.peak" 2>/dev/null | head -n1)
    echo "the group's peak use: $((${peak:-0} >> 20)) MiB of $((group_limit >> 20)) MiB"
}

# The group's use that cannot be reclaimed: its use less the inactive file cache (what
# the program itself counts as held).
group_use() {
    local use inactive
    use=$(cat "$group/memory.current" "$group/memory.usage_in_bytes" 2>/dev/null | head -n1)
    inactive=$(sed -n 's/^\(total_\)\{0,1\}inactive_file \([0-9]*\)$/\2/p' "$group/memory.stat" | head -n1)
    echo $((${use:-0} - ${inactive:-0}))
}

# The bytes the program counts as free (platform::AvailableMemoryBytes): the system's
# available memory, or less where a group on the path from the program's group up to
# the root has less headroom left, its limit less its use that cannot be reclaimed. A
# step's outcome is judged by this, read just before it: in a parallel run the
# program's own use before the step, the machine's memory and a limit above the
# group all move it.
program_free() {
    local free level limit use inactive key left
    free=$(awk '$1 == "MemAvailable:" { printf "%.0f\n", $2 * 1024; exit }' /proc/meminfo)
    level=$group
    while [ -n "$level" ]; do
        if [ -f "$level/memory.max" ] || [ -f "$level/memory.current" ]; then
            limit=$(cat "$level/memory.max" 2>/dev/null) use=$(cat "$level/memory.current" 2>/dev/null) key=inactive_file
        else
            limit=$(cat "$level/memory.limit_in_bytes" 2>/dev/null) use=$(cat "$level/memory.usage_in_bytes" 2>/dev/null)
            key=total_inactive_file
        fi
        if [[ "$limit" =~ ^[0-9]+$ ]] && [[ "$use" =~ ^[0-9]+$ ]]; then
            inactive=$(awk -v key="$key" '$1 == key { print $2; exit }' "$level/memory.stat" 2>/dev/null)
            left=$((limit - (use > ${inactive:-0} ? use - ${inactive:-0} : 0)))
            [ "$left" -lt 0 ] && left=0
            [ -z "$free" ] || [ "$left" -lt "$free" ] && free=$left
        fi
        case "$level" in /sys/fs/cgroup | /sys/fs/cgroup/memory) break ;; esac
        level=${level%/*}
    done
    echo "${free:-0}"
}

# Processes in the group that hold memory, touched, until release_memory ends them:
# hold_memory BYTES starts pieces of at most 96 MiB, so that when the group runs out the
# kernel ends the program (the largest process), not them, and waits until each holds
# its share.
holders=
held_pieces=0
hold_memory() {
    local pieces i first=$((held_pieces + 1))
    [ "$1" -gt 0 ] || return 0
    pieces=$((($1 + (96 << 20) - 1) / (96 << 20)))
    [ -f "$work/hold.py" ] || cat >"$work/hold.py" <<'PY'
import sys, time
held = b"\1" * int(sys.argv[1])
open(sys.argv[2], "w").write("held\n")
time.sleep(3600)
PY
    for i in $(seq "$first" $((held_pieces + pieces))); do
        rm -f "$work/held$i"
        bash -c 'echo $$ >"$1/cgroup.procs" && exec python3 "$2" "$3" "$4"' \
            _ "$group" "$work/hold.py" $(($1 / pieces)) "$work/held$i" &
        holders="$holders $!"
    done
    held_pieces=$((held_pieces + pieces))
    for i in $(seq "$first" "$held_pieces"); do
        wait_file "$work/held$i" 60 || { fail "no memory could be held"; return 1; }
    done
}
release_memory() {
    [ -n "$holders" ] && kill $holders 2>/dev/null && wait $holders 2>/dev/null
    holders=
    return 0
}

# leave_free BYTES: what was held is given back, then memory is held so that what the
# program counts as free is BYTES, within 16 MiB: most of it first, allowing each piece
# 10 MiB of its own, then the rest as measured. Sets $free to the bytes free after;
# fails when the program already has less than BYTES free.
leave_free() {
    local excess pieces
    release_memory
    free=$(program_free)
    excess=$((free - $1))
    if [ "$excess" -lt 0 ]; then
        fail "only $((free >> 20)) MiB are free where $(($1 >> 20)) MiB were to be left"
        return 1
    fi
    pieces=$(((excess + (96 << 20) - 1) / (96 << 20)))
    hold_memory $((excess - pieces * (10 << 20) - (32 << 20))) || return 1
    hold_memory $(($(program_free) - $1 - (10 << 20))) || return 1
    free=$(program_free)
    [ $((free - $1)) -le $((16 << 20)) ] && [ $(($1 - free)) -le $((16 << 20)) ] && return 0
    fail "$((free >> 20)) MiB are free where $(($1 >> 20)) MiB were to be left"
    return 1
}

# The program's windows besides its main one.
others() { xdotool search --all --onlyvisible --pid "$program_pid" --name '.' 2>/dev/null | grep -vx "$window"; }
# The processor time the program has used, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat" 2>/dev/null || echo 0; }
# Waits up to the seconds of the second argument (90) for the program to be idle: no
# window but its main one, and almost no processor time used over half a second (an
# open or a save shows its progress inside the main window). 1, with a failure named
# by the first argument, when the program ended or stayed busy.
settled() {
    local before
    for _ in $(seq $((${2:-90} * 2))); do
        alive "$1" || return 1
        before=$(ticks)
        sleep 0.5
        [ $(($(ticks) - before)) -le 2 ] && [ -z "$(others)" ] && return 0
    done
    fail "$1: the program is still busy or a window is still up"
    return 1
}
