#!/usr/bin/env bash
# The run command's new Wine prefix, its making cut short at a few moments (Ctrl-C, and
# SIGKILL to the whole command), then a run that makes it and shows its clock; with the
# programs of the build tree BUILD, a build folder of the test's own and the stand-ins of
# lib.sh:
#   prefix-test.sh BUILD
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?the build tree}
source "$root/scripts/procs.sh"
source "$root/tests/testbed/lib.sh"
dir=$(mktemp -d)
prefix=$dir/build/wine-run
# Whatever a failing run may have left of the prefix, by its markers and its server.
cleanup() {
    local d
    for d in "$prefix" "$prefix".making-*; do zk_proc_sweep "ZK_PREFIX_MAKING=$d" 2>/dev/null; done
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/build"
ln -s "$build/bin" "$dir/build/bin"
STANDIN_MISSING=unzip standins "$dir"
export ZARNOCK_BUILD_DIR=$dir/build ZK_APT_PAUSE=0
unset DISPLAY
navy() { [[ $(convert "$1" -format %c histogram:info: 2>/dev/null) == *"#000080"* ]]; }
# Processes of a making of the prefix, but zombies.
making_programs() {
    local f
    for f in /proc/[0-9]*/environ; do
        grep -qz "^ZK_PREFIX_MAKING=$prefix" "$f" 2>/dev/null && ! grep -q '^State:.*Z' "${f%environ}status" && return 0
    done
    return 1
}
left() { ps -o stat= -s "$run" | grep -qv '^Z' || making_programs; }
nothing_left() { ! left; }
no_folder() { ! ls -d "$prefix"* 2>/dev/null | grep -qv 'wineserver\.log$'; }

# signal | seconds after "making the Wine prefix"
while read -r signal after; do
    env --default-signal=INT setsid bash "$root/scripts/run-clock.sh" --screenshot "$dir/cut.png" >"$dir/cut.out" 2>&1 &
    run=$!
    for _ in $(seq 2400); do grep -q 'the Wine prefix' "$dir/cut.out" && break; sleep 0.1; done
    sleep "$after"
    kill "-$signal" -- "-$run"
    wait "$run" 2>/dev/null
    status=$?
    [ "$signal" = KILL ] && continue
    check "Ctrl-C $after s into the making ends the run with 130" test "$status" = 130
    for _ in $(seq 40); do left || break; sleep 0.5; done
    check "and leaves nothing of the run or its making" nothing_left
    check "nor a prefix" no_folder
done <<'TABLE'
INT 0.3
INT 1
INT 2
KILL 1
TABLE
bash "$root/scripts/run-clock.sh" --screenshot "$dir/after.png" >"$dir/after.out" 2>&1
check "the next run makes the prefix and ends with status 0" test $? = 0
check "and shows the clock (navy background)" navy "$dir/after.png"
check "having ended what the killed making left" grep -q 'making of .* was cut short' "$dir/after.out"
check "which is gone" nothing_left
summary || { tail -n 20 "$dir"/*.out; false; }
