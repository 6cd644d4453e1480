#!/usr/bin/env bash
# A second test command of a build tree, started while the first runs its tests, waits for
# the first, says so, then runs. Both run a copy of the scripts whose library build only
# names a folder, with the stand-ins of lib.sh (package tools, cmake, ctest, Wine) and a test
# prefix that is there already, on a kernel that runs 32-bit programs (PATH stays as it is).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/testbed/lib.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
prefix=$dir/build/wine-tests
mkdir -p "$dir/root" "$prefix/drive_c/windows/syswow64"
cp -r "$root/scripts" "$dir/root/"
printf '#!/bin/sh\necho /nonexistent\n' >"$dir/root/scripts/deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$dir/build/i386-probe" && chmod +x "$dir/build/i386-probe"
touch "$prefix"/{system.reg,.zarnock-made,.zarnock-unmanaged,.zarnock-nocrashbox} "$prefix/drive_c/windows/syswow64/kernel32.dll"
STANDIN_MISSING=none standins "$dir" ctest wine wineserver
export ZARNOCK_BUILD_DIR=$dir/build ZARNOCK_CACHE=$dir/cache STANDIN_CTEST_SECONDS=4

bash "$dir/root/scripts/test.sh" >"$dir/first.out" 2>&1 &
for _ in $(seq 200); do grep -q '^ctest' "$dir/calls" 2>/dev/null && break; sleep 0.1; done
bash "$dir/root/scripts/test.sh" >"$dir/second.out" 2>&1
check "a second test command of the tree ends with status 0" test $? = 0
wait $!
check "as does the first" test $? = 0
check "the second says that it waits for the first" grep -q 'another tests run .* is running .*: waiting for it to finish' "$dir/second.out"
check "and runs its tests once the first's have ended" \
    test "$(grep '^ctest' "$dir/calls" | cut -d' ' -f2 | tr '\n' ' ')" = "--test-dir end --test-dir end "

# The terminal closed during the tests: the command ends as by Ctrl-C, with nothing of it
# left; under nohup nothing changes, the tests included.
STANDIN_CTEST_SECONDS=60 terminal "$dir/closed" bash "$dir/root/scripts/test.sh"
for _ in $(seq 200); do [ "$(grep -c '^ctest --test-dir' "$dir/calls")" = 3 ] && break; sleep 0.1; done
close_terminal
check "closing the terminal during the tests ends the command with 129" test "$(status_of "$dir/closed")" = 129
check "and leaves nothing of it running" bash -c "! ps -o stat= -s $session | grep -qv '^Z' && ! pgrep -f '$dir/[b]in/ctest'"
check "nor its run's record" test ! -e "$dir/build/.testbed-tests.owner"
STANDIN_CTEST_SECONDS=4 terminal "$dir/nohup" env -C "$dir" nohup bash "$dir/root/scripts/test.sh"
for _ in $(seq 200); do [ "$(grep -c '^ctest --test-dir' "$dir/calls")" = 4 ] && break; sleep 0.1; done
close_terminal
check "under nohup, closing the terminal during the tests ends the command with 0" test "$(status_of "$dir/nohup")" = 0
check "its tests having run to their end" test "$(grep '^ctest end' "$dir/calls" | tail -n 1)" = "ctest end 0"
check "the test command builds everything" bash -c "grep '^cmake --build' '$dir/calls' | grep -q . && ! grep -q '^cmake --build.* --target' '$dir/calls'"
summary || { tail -n 20 "$dir"/*.out; cat "$dir/calls"; false; }
