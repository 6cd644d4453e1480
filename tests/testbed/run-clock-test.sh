#!/usr/bin/env bash
# The README's run command on the user's machine, with the programs of the build tree BUILD:
#   run-clock-test.sh BUILD
# A new prefix's making cut short (Ctrl-C at a few moments, its terminal closed, SIGKILL)
# leaves no prefix, and the next run makes it; a second start right after the first run,
# before its clock has a window, goes to that clock (three rounds, so that the race is met);
# a page that the clock opens outlives its run and the next run; SIGTERMs back to back end a
# run wholly, and a start right after them waits for that end and is a run of its own; a
# terminal closed while the clock shows ends the run wholly, and one that is gone ends
# nothing; a killed run's Wine programs are ended after its prefix was removed; a screenshot
# only of a clock that showed and still shows; a Wine program of the user's outlives the
# start of a run after a clean end; Ctrl-C at the run's waits leaves nothing; a mirror in the
# middle of a sync stops nothing (one package counts as missing); a run builds the clock
# alone; a run whose prefix's server was killed ends the programs that server left. The runs
# have a build folder of their own and the stand-ins of lib.sh.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?the build tree}
source "$root/scripts/procs.sh"
source "$root/tests/testbed/lib.sh"
dir=$(mktemp -d)
opened=""
first=""
own=()
cleanup() {
    [ -n "$first" ] && kill -TERM "$first" 2>/dev/null && wait "$first"
    [ -n "$opened" ] && zk_proc_end "$opened" 2>/dev/null
    for id in "${own[@]}"; do zk_proc_end "$id" 2>/dev/null; done
    rm -rf "$dir"
}
trap cleanup EXIT
# Tries every half second, TRIES times at most; only the last try's lines are kept.
wait_for() {
    local try
    for ((try = 1; try < $1; try++)); do "${@:2}" >/dev/null 2>&1 && return 0; sleep 0.5; done
    "${@:2}"
}
mkdir -p "$dir/build"
ln -s "$build/bin" "$dir/build/bin"
STANDIN_MISSING=unzip standins "$dir"
# The package lock of the test's own: the stand-ins change nothing of the machine's.
export ZARNOCK_BUILD_DIR=$dir/build ZK_APT_PAUSE=0 ZARNOCK_APT_LOCK=$dir/apt.lock
unset DISPLAY
runclock() { bash "$root/scripts/run-clock.sh" "${@:2}" >"$dir/$1.out" 2>&1; }
navy() { [[ $(convert "$1" -format %c histogram:info: 2>/dev/null) == *"#000080"* ]]; }
# The processes of the runs' prefix (those of PATTERN; with a second argument, of the
# prefixes "wine-run" followed by that expression): prints how many there are, and keeps the
# environment and id of one, in which the clock opens a page.
clocks() {
    local pid n=0
    : >"$dir/clock.pids"
    for pid in $(pgrep -f "${1:-zarnock\.exe}"); do
        grep -qzxE "WINEPREFIX=$dir/build/wine-run${2:-}" "/proc/$pid/environ" 2>/dev/null &&
            cat "/proc/$pid/environ" >"$dir/clock.env" 2>/dev/null && echo "$pid" >"$dir/clock.pid" && n=$((n + 1)) &&
            echo "$pid" >>"$dir/clock.pids"
    done
    echo "$n"
}
clock_env() { [ "$(clocks)" -gt 0 ]; }
ended() { ! zk_proc_alive "$1"; }
user_program() { [ "$(clocks 'ping\.exe')" = 1 ]; }
booting() { [ -e "$dir/build/wine-run/.zarnock-made" ] && [ "$(clocks wineboot)" -gt 0 ]; }
# A run in a session of its own, with the Ctrl-C of a terminal (a script's background
# children ignore it); its id in $run.
session_run() {
    env --default-signal=INT setsid bash "$root/scripts/run-clock.sh" "${@:2}" >"$dir/$1.out" 2>&1 &
    run=$!
}
# Whether nothing is left of that run: no process of its session, no Wine program of its
# prefix or of a making of it (the page that the clock opened has the prefix in its
# environment too); else prints what is left.
nothing_left() {
    local left
    left=$(ps -o pid=,stat=,args= -s "$run" | awk '$2 !~ /^Z/')
    [ -z "$left" ] && [ "$(clocks '\.exe|wineserver' '(\.making-.*)?')" = 0 ] && return 0
    echo "left: ${left:-nothing of its session}"
    clocks '\.exe|wineserver' '(\.making-.*)?' >/dev/null
    for pid in $(cat "$dir/clock.pids" 2>/dev/null); do ps -o pid=,args= -p "$pid"; done
    return 1
}
no_prefix() { ! ls -d "$dir/build/wine-run"* 2>/dev/null | grep -qv 'wineserver\.log$'; }
# The Options sheet on the run's display: what a second start hands to the running clock.
options_open() {
    DISPLAY=$(cat "$dir/build/.testbed-clock.display" 2>/dev/null) xwininfo -root -tree 2>/dev/null |
        grep -q ': Options": ("zarnock.exe"'
}
# A setting of the runs' prefix, written while no run is alive.
setting() {
    env WINEPREFIX="$dir/build/wine-run" WINEDEBUG=-all "$dir/build/wine64-only/wine" reg add \
        "HKCU\\Software\\Mervale Software\\Zarnock\\$1" /v "$2" /t "$3" /d "$4" /f </dev/null >/dev/null 2>&1
}
# A new prefix's making cut short: Ctrl-C at a few moments after it began, its terminal
# closed, then SIGKILL to the whole command; the first round's run makes it.
while read -r signal after expected how; do
    if [ "$signal" = tty ]; then
        terminal "$dir/cut" bash "$root/scripts/run-clock.sh" --screenshot "$dir/cut.png"
        run=$session
    else
        session_run cut --screenshot "$dir/cut.png"
    fi
    for _ in $(seq 2400); do grep -q 'the Wine prefix' "$dir/cut.out" && break; sleep 0.1; done
    sleep "$after"
    case $signal in
    tty) close_terminal; status=$(status_of "$dir/cut") ;;
    *) kill "-$signal" -- "-$run"; wait "$run" 2>/dev/null; status=$? ;;
    esac
    [ "$signal" = KILL ] && break
    check "$how $after s into a new prefix's making ends the run with $expected" test "$status" = "$expected"
    check "and leaves nothing of the run or its making" wait_for 20 nothing_left
    check "nor a prefix" no_prefix
done <<'TABLE'
INT 0.3 130 Ctrl-C
INT 1 130 Ctrl-C
INT 2 130 Ctrl-C
tty 1 129 closing the terminal
KILL 1
TABLE

# Each round: a first run, until the test ends it, and a second start 0.3 s after it. From
# the second round on, the clock's start-up waits 5 s for a saved monitor that is not there
# before it makes its window, so the second start surely comes first; and the clock no longer
# opens its Options sheet at start (it does on the first start of a prefix), so the sheet
# shows only when the hand-over reached the clock.
for round in 1 2 3; do
    if [ "$round" != 1 ]; then
        setting TimeSync FST REG_DWORD 0
        setting Common DR REG_BINARY 8813000000000000081b000038040000
        WINEPREFIX="$dir/build/wine-run" wineserver -w
    fi
    (exec bash "$root/scripts/run-clock.sh" --screenshot "$dir/first.png" --seconds 900 >"$dir/first.out" 2>&1) &
    first=$!
    sleep 0.3
    timeout 300 bash "$root/scripts/run-clock.sh" -restore >"$dir/second.out" 2>&1
    check "round $round: a second start right after the first run ends with status 0" test $? = 0
    check "round $round: and installs nothing" bash -c "! grep -q installing '$dir/second.out'"
    check "round $round: and leaves that run going" kill -0 "$first"
    check "round $round: with one clock in its prefix" test "$(clocks)" = 1
    if [ "$round" = 1 ]; then
        check "which its run made, having ended what the killed making left" grep -q 'making of .* was cut short' "$dir/first.out"
        check "which is gone" test "$(clocks '\.exe|wineserver' '\.making-.*')" = 0
    fi
    [ "$round" = 1 ] || check "round $round: the hand-over reached the clock" wait_for 20 options_open
    [ "$round" = 3 ] && break
    kill -TERM "$first"
    wait "$first"
    first=""
done

# The page opened through Wine's browser launcher in the clock's environment, as its web
# command does.
wait_for 60 clock_env
mapfile -d '' clockenv <"$dir/clock.env"
env -i "${clockenv[@]}" wine winebrowser http://127.0.0.1/ </dev/null >/dev/null 2>&1 &
wait_for 60 test -s "$dir/opened"
opened=$(zk_proc_id "$(cat "$dir/opened" 2>/dev/null)")
check "the clock opened the page" test -n "$opened"
xvfb=$(cat "$dir/build/.testbed-clock.xvfb")
# SIGTERMs back to back (as from timeout and a user at once: a few; thousands overflow bash's
# stack, which runs a trap again within itself for each signal that comes before the trap's
# first command), and a start right after them; time for its clock to show under a saturated
# disk.
for _ in 1 2 3; do kill -TERM "$first"; done
runclock next --screenshot "$dir/next.png" --seconds 20
check "a start right after a run's signals ends with status 0" test $? = 0
check "and shows the clock (navy background)" navy "$dir/next.png"
check "once that end is over" grep -q 'is ending: waiting' "$dir/next.out"
wait "$first"
check "SIGTERMs back to back end the run with 143" test $? = 143
first=""
check "the page outlives the run and the next" zk_proc_alive "$opened"
check "the run's display is ended" wait_for 20 ended "$xvfb"
check "nothing else of either run is left" test "$(clocks '\.exe|wineserver')" = 0
check "nor a record but the lock" test "$(ls -a "$dir/build" | grep -c '^\.testbed-clock\.')" = 1

# The terminal closed while the clock shows; a run in the background of a shell that then
# exits.
terminal "$dir/closed" bash "$root/scripts/run-clock.sh" --screenshot "$dir/closed.png" --seconds 600
run=$session
wait_for 240 test -s "$dir/build/.testbed-clock.display"
close_terminal
check "closing the terminal while the clock shows ends the run with 129" test "$(status_of "$dir/closed")" = 129
check "and leaves nothing of the run" wait_for 20 nothing_left
check "nor a record but the lock" test "$(ls -a "$dir/build" | grep -c '^\.testbed-clock\.')" = 1
terminal "$dir/bg" --background bash "$root/scripts/run-clock.sh" --screenshot "$dir/bg.png" --seconds 20
check "a run in the background of a shell that has exited ends with status 0" test "$(status_of "$dir/bg" 240)" = 0
check "with its picture" navy "$dir/bg.png"
# Under nohup, the terminal closed while the clock shows: nothing changes.
terminal "$dir/nohup" env -C "$dir" nohup bash "$root/scripts/run-clock.sh" --screenshot "$dir/nohup.png" --seconds 20
wait_for 240 test -s "$dir/build/.testbed-clock.display"
close_terminal
check "a run under nohup whose terminal closes while the clock shows ends with status 0" test "$(status_of "$dir/nohup" 240)" = 0
check "with its picture" navy "$dir/nohup.png"
# The output closed at once (a reader such as "head -1" gone), while the machine's package
# lock is held by another command (the test), on a machine that lacks nothing.
lock=${XDG_CACHE_HOME:-$HOME/.cache}/zarnock/apt.lock
mkdir -p "$(dirname "$lock")"
(exec 8>"$lock"; flock 8; exec sleep 600) </dev/null >/dev/null 2>&1 &
own+=("$(zk_proc_id $!)")
wait_for 600 bash -c "! flock -n '$lock' true"
(unset ZARNOCK_APT_LOCK; STANDIN_MISSING=none bash "$root/scripts/run-clock.sh" --screenshot "$dir/head.png" --seconds 3 2>&1 |
    true; exit "${PIPESTATUS[0]}")
check "a run whose output has closed ends with status 0 while another command holds the package lock" test $? = 0
check "with its picture" navy "$dir/head.png"
zk_proc_end "${own[-1]}"

# A run killed outright while its clock shows, its prefix then removed by hand: the next run
# ends the killed run's Wine programs all the same, and makes the prefix again. The run's
# parent leaked it a pipe (as a make jobserver does), which a Wine program of the user's in
# another prefix (a copy of the run's) holds too: that program is no program of the run's.
cp -al "$dir/build/wine-run" "$dir/other"
exec {leak}< <(:)
session_run killed --screenshot "$dir/killed.png" --seconds 600
WINEPREFIX="$dir/other" WINEDEBUG=-all "$dir/build/wine64-only/wine" ping -n 600 127.0.0.1 </dev/null >/dev/null 2>&1 &
other=$(zk_proc_id $!)
own+=("$other")
exec {leak}<&-
wait_for 240 test -s "$dir/build/.testbed-clock.display"
{ kill -KILL -- "-$run"; wait "$run"; } 2>/dev/null
rm -rf "$dir/build/wine-run"
runclock removed --screenshot "$dir/removed.png" --seconds 3
check "after a killed run whose prefix was removed the next run ends with status 0" test $? = 0
check "and leaves no Wine program of either run" test "$(clocks '\.exe|wineserver')" = 0
check "a Wine program of another prefix that held the killed run's leaked pipe outlives the next run" zk_proc_alive "$other"
WINEPREFIX="$dir/other" wineserver -k 2>/dev/null

ZK_CLOCK_SHOW_WAIT=60 runclock none --screenshot "$dir/none.png" -uninstall
check "a clock that shows no window fails the screenshot run" test $? != 0
check "which leaves no picture" bash -c "! ls -a '$dir' | grep -q none.png"
check "nor says that it saved one" bash -c "! grep -q 'screenshot saved to' '$dir/none.out'"

# A clock that ends during the screenshot's wait.
runclock gone --screenshot "$dir/gone.png" --seconds 20 &
gone=$!
wait_for 240 test -s "$dir/build/.testbed-clock.display"
zk_proc_end "$(cat "$dir/build/.testbed-clock.clock")"
wait "$gone"
check "a clock that ends during the screenshot's wait fails the run" test $? = 1
check "which says so" grep -q 'the clock no longer shows: no screenshot saved' "$dir/gone.out"
check "and leaves no picture" bash -c "! ls -a '$dir' | grep -q gone.png"

# The prefix's server killed while the clock shows (it has been seen to crash), then SIGTERM:
# the programs it served wait for it for ever, and the run's end ends them all the same.
session_run crashed --screenshot "$dir/crashed.png" --seconds 600
wait_for 240 test -s "$dir/build/.testbed-clock.display"
server=$(cat "$dir/build/.testbed-clock.wineserver")
zk_proc_is "$server" && kill -KILL "${server%%:*}"
check "the programs of a prefix whose server was killed outlive it" test "$(clocks plugplay)" = 1
kill -TERM "$run"
wait "$run"
check "and the run's end ends them" wait_for 20 nothing_left

# A Wine program that the user starts in the prefix after a clean end, on a display of the
# user's, lives while the next run starts its clock; that run's own end ends it.
Xvfb -displayfd 3 -nolisten tcp 3>"$dir/user.display" </dev/null >/dev/null 2>&1 &
own+=("$(zk_proc_id $!)")
wait_for 20 test -s "$dir/user.display"
DISPLAY=:$(<"$dir/user.display") WINEPREFIX="$dir/build/wine-run" WINEDEBUG=-all \
    "$dir/build/wine64-only/wine" ping -n 600 127.0.0.1 </dev/null >/dev/null 2>&1 &
wait_for 60 user_program
user=$(zk_proc_id "$(cat "$dir/clock.pid")")
runclock after --screenshot "$dir/after.png" --seconds 3 &
after=$!
wait_for 240 test -s "$dir/build/.testbed-clock.display"
check "the user's Wine program lives while the next run shows its clock" zk_proc_alive "$user"
wait "$after"
check "which ends with status 0" test $? = 0
check "and ends the prefix's programs at its end" wait_for 20 ended "$user"

# Ctrl-C while the run starts its prefix's programs (once it has completed the prefix, whose
# marker is gone), and while it waits for the build lock with a second start waiting for
# its clock.
rm -f "$dir/build/wine-run/.zarnock-made"
session_run making --screenshot "$dir/making.png"
check "a prefix without its marker is completed" wait_for 240 grep -q 'completing the Wine prefix' "$dir/making.out"
for _ in $(seq 2400); do booting && break; sleep 0.1; done
kill -INT -- -"$run"
wait "$run"
check "Ctrl-C while the prefix's programs start ends the run with 130" test $? = 130
check "and leaves nothing of the run or its prefix" wait_for 20 nothing_left
# Ctrl-C while the clock's start is held back (as a busy machine holds it): no clock and no
# Wine service of the run comes up after the run's end.
ZK_CLOCK_START_DELAY=6 session_run held --screenshot "$dir/held.png"
for _ in $(seq 2400); do pgrep -s "$run" -fx 'sleep 6' >/dev/null && break; sleep 0.1; done
held=$SECONDS
kill -INT -- -"$run"
wait "$run"
check "Ctrl-C while the clock's start is held ends the run with 130" test $? = 130
# From a moment before the hold is over to 5 s after it, nothing of the prefix shows up.
sleep $((held + 5 - SECONDS > 0 ? held + 5 - SECONDS : 0))
none_shows() {
    for _ in $(seq 30); do
        [ "$(clocks '\.exe|wineserver')" = 0 ] || { nothing_left; return 1; }
        sleep 0.2
    done
}
check "and no clock of the run comes up after its end" none_shows
# The build lock held by one process of the test's own, which holds none of its output.
(exec 8>"$dir/build/.build.lock"; flock 8; exec sleep 600) </dev/null >/dev/null 2>&1 &
own+=("$(zk_proc_id $!)")
wait_for 20 bash -c "! flock -n '$dir/build/.build.lock' true"
session_run locked --screenshot "$dir/locked.png"
check "a run waits for the build lock that another command holds" \
    wait_for 120 grep -q 'another command is building .*: waiting for it to finish' "$dir/locked.out"
runclock waiter &
waiter=$!
sleep 2
kill -INT -- -"$run"
wait "$run"
check "Ctrl-C while the run waits for a lock ends it with 130" test $? = 130
check "and leaves no flock or sleep" wait_for 20 nothing_left
wait "$waiter"
check "a second start whose run ended ends with 1" test $? = 1
check "saying in one line that the run ended" test "$(grep -c 'that run ended' "$dir/waiter.out")" = 1
zk_proc_end "${own[0]}"

check "the mirror's failing update stopped nothing" grep -q '^apt-get update' "$dir/calls"
check "and no run touched an architecture" bash -c "! grep -q '^dpkg ' '$dir/calls'"
check "every run built the clock alone, not the tests" \
    bash -c "grep '^cmake --build' '$dir/calls' | grep -q . && ! grep '^cmake --build' '$dir/calls' | grep -v -- '--target zarnock\$'"
summary || { tail -n 20 "$dir"/*.out; false; }
