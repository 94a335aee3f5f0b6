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

. "$(dirname "$0")/../support/memory_group.sh"
if ! make_memory_group velmora_ops "$limit"; then
    echo "no memory control group can be made here: skipped"
    exit 77
fi
trap remove_memory_group EXIT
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
