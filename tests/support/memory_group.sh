# Memory control groups for the tests that run a program near a memory limit, sourced
# by them. Needs root and cgroup v2 with the memory controller delegatable, or a
# cgroup v1 memory hierarchy.

# make_memory_group NAME BYTES: makes the group NAME_<pid> of BYTES, without swap where
# the machine has it, and sets `group` to its folder; fails when none can be made.
group=
make_memory_group() {
    local name=$1_$$ limit=$2 own parent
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

# The exit trap of a window test in a group: the program ends, its group goes, then the
# session's own clean-up runs with the script's status (it exits).
end_with_group() {
    local status=$?
    [ -n "${program_pid:-}" ] && kill -TERM "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    remove_memory_group
    (exit "$status")
    cleanup
}
