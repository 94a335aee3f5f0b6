#!/usr/bin/env bash
# Runs the painting tests' memory group cases (the test program, first argument, with
# the filter MemoryGroupTest.*) inside a memory control group of 512 MiB: exports with
# each coder, merge down and flattening at sizes near the memory free. The program
# must end on its own (never killed by the kernel) with every case passed. Exits 77
# (skipped) when the machine lets no memory group be made (cgroup v2 with the memory
# controller delegated, or a cgroup v1 memory hierarchy, written as root).
set -u
program=$1
limit=$((512 << 20))

group=
make_group() {
    local own
    # cgroup v2: the new group goes beside the script's own group's level, as a
    # child takes processes only while its parent holds none.
    if [ -f /sys/fs/cgroup/cgroup.controllers ] && grep -qw memory /sys/fs/cgroup/cgroup.controllers; then
        own=$(sed -n 's/^0:://p' /proc/self/cgroup)
        for parent in "/sys/fs/cgroup${own%/*}" /sys/fs/cgroup; do
            grep -qw memory "$parent/cgroup.subtree_control" 2>/dev/null ||
                echo +memory >"$parent/cgroup.subtree_control" 2>/dev/null || continue
            group="$parent/velmora_ops_$$"
            mkdir "$group" 2>/dev/null && echo "$limit" >"$group/memory.max" 2>/dev/null &&
                echo 0 >"$group/memory.swap.max" 2>/dev/null
            [ -f "$group/memory.max" ] && [ "$(cat "$group/memory.max")" = "$limit" ] && return 0
            rmdir "$group" 2>/dev/null
            group=
        done
    fi
    # cgroup v1: a child of the script's own memory group.
    own=$(sed -n 's/^[0-9]*:\([^:]*,\)\{0,1\}memory\(,[^:]*\)\{0,1\}:\(.*\)$/\3/p' /proc/self/cgroup)
    if [ -d "/sys/fs/cgroup/memory$own" ]; then
        group="/sys/fs/cgroup/memory${own%/}/velmora_ops_$$"
        if mkdir "$group" 2>/dev/null && echo "$limit" >"$group/memory.limit_in_bytes" 2>/dev/null; then
            echo "$limit" >"$group/memory.memsw.limit_in_bytes" 2>/dev/null
            return 0
        fi
        rmdir "$group" 2>/dev/null
        group=
    fi
    return 1
}
if ! make_group; then
    echo "no memory control group can be made here: skipped"
    exit 77
fi
trap 'rmdir "$group" 2>/dev/null' EXIT
echo "memory group: $group"

# The sanitizer keeps no freed memory aside: what the program holds is what it uses.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
export VELMORA_MEMORY_GROUP=1
bash -c 'echo $$ >"$1/cgroup.procs" && exec "$2" --gtest_filter="MemoryGroupTest.*"' _ "$group" "$program"
status=$?
if [ $status -ge 128 ]; then
    echo "FAIL: the test program was killed by signal $((status - 128))"
    exit 1
fi
exit $status
