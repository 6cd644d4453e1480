# The Wine test bed, sourced by test.sh, run-clock.sh and bench.sh: installs what is
# missing, builds, and brings up a private Wine prefix with its own wineserver and (when
# needed) its own Xvfb display, and takes down exactly those processes again.
ZK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The whole path: it is the marker of every run of this tree, so two checkouts that use the
# same relative name must never mark their runs alike.
ZK_BUILD=$(realpath -m "${ZARNOCK_BUILD_DIR:-$ZK_ROOT/build}")

ZK_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
    binutils-mingw-w64-i686 python3 openssl wine wine64 fonts-wine xvfb xcompmgr x11-utils imagemagick googletest dpkg-dev)
# The crash tests check every archive they make with Debian's unzip.
ZK_PACKAGES+=(unzip)
# The help file is compiled with Free Pascal's chmcmd.
ZK_PACKAGES+=(fp-utils)

# A line that cannot be written (a terminal that is gone) is dropped: it never ends a command.
zk_log() { echo "zarnock: $*" >&2 || :; }

# Every process the test bed ends is named by its identity (id, start time, boot), checked
# again right before the signal: never by an id alone, never by a name.
source "$ZK_ROOT/scripts/procs.sh"
source "$ZK_ROOT/scripts/apt.sh"

ZK_RUN_OWNER=""
ZK_RUN_ROLE=""
zk_proc_start $$
ZK_SELF="$$:$ZK_START:$ZK_BOOT"

# The traps of every command of the test bed. Its end is one road, however it comes (a
# normal end, an error, Ctrl-C, SIGTERM, a closing terminal's SIGHUP or SIGQUIT at any
# moment): its first instruction makes HUP, INT, QUIT and TERM change nothing (not a second
# exit, not a restart of the end; what the end starts ignores them too), no failed command
# leaves the shell during it, and it takes down what the command started: the step that was
# running, a prefix being made, an architecture half added, what the command's own end hooks
# end (ZK_END_HOOKS, function names), the run. The status is 129 for a closed terminal, 130
# for Ctrl-C, 131 for SIGQUIT and 143 for SIGTERM, whichever came first, else the command's
# own. A write to an output that is gone (a pipe whose reader a closing terminal ended) fails
# like any other, rather than ending the shell: SIGPIPE is caught, and what the shell starts
# gets the default back.
ZK_END_STATUS=""
ZK_END_HOOKS=()
zk_traps() {
    trap 'zk_end $?' EXIT
    trap 'zk_end 129' HUP
    trap 'zk_end 130' INT
    trap 'zk_end 131' QUIT
    trap 'zk_end 143' TERM
    trap : PIPE
}
zk_end() {
    # A signal that was already pending runs its trap here, with the output aside: bash warns
    # when it finds that trap ignored.
    { trap '' HUP INT QUIT TERM; :; } 2>/dev/null
    [ -z "$ZK_END_STATUS" ] || return 0
    ZK_END_STATUS=$1
    set +euo pipefail
    zk_run_ours && [ "$ZK_RUN_ROLE" = clock ] && zk_clock_mark_ending
    zk_step_end
    zk_prefix_making_end
    [ -z "$ZK_I386_PENDING" ] || zk_i386_undo
    local hook
    for hook in "${ZK_END_HOOKS[@]}"; do "$hook"; done
    zk_run_end
    exit "$ZK_END_STATUS"
}

# A run of ROLE (tests, bench, clock) in this build tree. Everything a tests or bench run
# starts inherits markers in its environment (tree, role, run), through Wine's own process
# starts too; what a killed run of the same tree and role left behind is ended first. A run
# that is still alive is waited for. The clock's own run (role clock) carries no markers and
# sweeps nothing: programs that the clock opens for the user (a browser, a mail program)
# are not the test bed's. It ends only its prefix's Wine programs and what it recorded;
# while it is alive, zk_run_begin returns 3 and a second start goes to its clock
# (run-clock.sh); while it is ending, the new run waits for that end.
zk_run_begin() {
    local role=$1 status said="" waited=$SECONDS
    ZK_RUN_OWNER="$ZK_BUILD/.testbed-$1.owner" ZK_RUN_ROLE=$role
    mkdir -p "$ZK_BUILD"
    while :; do
        status=0
        zk_step zk_run_claim "$role" || status=$?
        case $status in
        4)
            [ -n "$said" ] || zk_log "the clock run of $ZK_BUILD is ending: waiting for it to end (a minute at most)"
            if [ $((SECONDS - waited)) -ge 60 ]; then
                zk_log "that run has not ended after a minute: this start gives up"
                return 1
            fi ;;
        5)
            [ -n "$said" ] || zk_log "another $role run of $ZK_BUILD is running (process $(cut -d: -f1 "$ZK_RUN_OWNER" 2>/dev/null)): waiting for it to finish" ;;
        *) break ;;
        esac
        said=1
        zk_step sleep 0.5
    done
    [ "$status" = 0 ] || return "$status"
    [ "$role" = clock ] && return 0
    export ZK_TESTBED_TREE=$ZK_BUILD ZK_TESTBED_ROLE=$role
    ZK_TESTBED_RUN=$(cat /proc/sys/kernel/random/uuid)
    export ZK_TESTBED_RUN
}

# Whether the run is this command's: its owner record names this shell. It is written in the
# claim, so a command ended right after its claim ends its run too.
zk_run_ours() {
    [ -n "$ZK_RUN_OWNER" ] && [ "$(zk_proc_read "$ZK_RUN_OWNER")" = "$ZK_SELF" ]
}

# Under the role's lock: 3 while a clock run is alive, 4 while it is ending, 5 while
# another tests or bench run is alive; else what a killed run left is ended and the run is
# this command's.
zk_run_claim() {
    local role=$1 owner="$ZK_BUILD/.testbed-$1.owner"
    exec 9>"$ZK_BUILD/.testbed-$role.lock"
    flock 9
    if zk_proc_alive "$owner"; then
        [ "$role" = clock ] || return 5
        zk_clock_ending && return 4
        return 3
    fi
    if [ "$role" = clock ]; then
        zk_clock_leftovers
    else
        zk_proc_sweep "ZK_TESTBED_TREE=$ZK_BUILD" "ZK_TESTBED_ROLE=$role"
    fi
    zk_write "$owner" "$ZK_SELF"
}

# The run's part of the end: a clock run withdraws the records that second starts go by,
# then its display and prefix go, then (tests and benchmarks) whatever else it started that
# is still there. The records of what it started go only once that is ended: a run killed
# in the middle of its end leaves them for the next. Its owner record and "ending" go last,
# together under the role's lock, which a claim holds while it reads them: a claim finds
# the run alive, ending or gone, never half of its end.
zk_run_end() {
    local ours="" records
    zk_run_ours && ours=1
    [ -n "$ours" ] && [ "$ZK_RUN_ROLE" = clock ] && zk_clock_withdraw
    zk_testbed_down
    [ -n "$ours" ] || return 0
    records=("$ZK_RUN_OWNER")
    if [ "$ZK_RUN_ROLE" = clock ]; then
        rm -f "$ZK_BUILD"/.testbed-clock.{xvfb,xcompmgr,wineserver,wait}
        records+=("$ZK_BUILD/.testbed-clock.ending")
    else
        zk_proc_sweep "ZK_TESTBED_RUN=$ZK_TESTBED_RUN"
    fi
    zk_run_locked "a command of $ZK_BUILD has held the run's lock for 15 s: the run's records go without it" \
        rm -f "${records[@]}"
    return 0
}

# TEXT CMD...: CMD under the lock of the run's role, which a claim holds while it reads the
# run's records, and a second start (shared) while its program hands itself over. A holder
# is waited for 15 s at most: TEXT is said, and CMD runs all the same.
zk_run_locked() {
    local text=$1
    shift
    (
        flock -w 15 9 || zk_log "$text"
        "$@"
    ) 9>"$ZK_BUILD/.testbed-$ZK_RUN_ROLE.lock"
}

# The clock run's prefix and its records: the display and compositing manager it started,
# its prefix's wineserver and its screenshot's wait (by identity), for second starts its
# clock's process (once started) and the display its clock shows on (once the clock's window
# is there), and once it has begun to end, its own identity in "ending".
ZK_CLOCK_PREFIX=$ZK_BUILD/wine-run
ZK_CLOCK_LOCK=$ZK_BUILD/.testbed-clock.lock
# A record that cannot be written is said, and the run goes on without it.
zk_clock_record() { zk_write "$ZK_BUILD/.testbed-clock.$1" "$2" || :; }

# Whether the clock run that owns the tree has begun to end (or has ended).
zk_clock_ending() {
    local owner ending i
    owner=$(zk_proc_read "$ZK_BUILD/.testbed-clock.owner")
    zk_proc_is "$owner" || return 0
    # The tests' hook: held between the two reads until the file ZK_CLOCK_READ_HOLD exists (a
    # minute at most), having made that file's ".held".
    if [ -n "${ZK_CLOCK_READ_HOLD:-}" ]; then
        : >"$ZK_CLOCK_READ_HOLD.held"
        for ((i = 0; i < 600; i++)); do [ -e "$ZK_CLOCK_READ_HOLD" ] && break; sleep 0.1; done
    fi
    ending=$(zk_proc_read "$ZK_BUILD/.testbed-clock.ending")
    [ "$ending" = "$owner" ]
}

# The first thing of a clock run's end: from here on a new start waits for the end and is a
# run of its own, and a second start whose program hands itself over now learns that it
# went to a closing clock.
zk_clock_mark_ending() { zk_write "$ZK_BUILD/.testbed-clock.ending" "$ZK_SELF"; }

# What a killed clock run left behind, by its records: its prefix's wineserver with its Wine
# programs (whatever became of the prefix's folder since), the display it started and its
# screenshot's wait. After a run that ended cleanly there are none, and nothing is ended: a
# Wine program that the user started in the prefix since then goes on.
zk_clock_leftovers() {
    local server=$ZK_BUILD/.testbed-clock.wineserver
    if zk_proc_alive "$server"; then
        zk_log "ending the Wine programs that a killed clock run left in $ZK_CLOCK_PREFIX"
        zk_server_end "$ZK_CLOCK_PREFIX" "$(zk_proc_read "$server")"
    fi
    zk_proc_alive "$ZK_BUILD/.testbed-clock.xvfb" &&
        zk_log "ending the virtual display that a killed clock run left"
    rm -f "$server"
    zk_proc_end "$ZK_BUILD/.testbed-clock.wait" 2>/dev/null
    zk_proc_end "$ZK_BUILD/.testbed-clock.xcompmgr" 2>/dev/null
    zk_proc_end "$ZK_BUILD/.testbed-clock.xvfb" 2>/dev/null
    rm -f "$ZK_BUILD"/.testbed-clock.{display,clock,ending} "$ZK_BUILD"/.testbed-clock.ending.*
    return 0
}

# The records that second starts go by are withdrawn under the run's lock, before the run
# ends anything: a second start that holds the lock (shared) has its program hand itself
# over first (and then finds the run ending), and none starts a program in a prefix that is
# being ended. The hand-over takes a few seconds at most; one that takes longer is ended
# with the prefix.
zk_clock_withdraw() {
    zk_run_locked "a second start has not ended after 15 s: it is ended with this run" \
        rm -f "$ZK_BUILD"/.testbed-clock.{display,clock}
}

# The identity of the wineserver of PREFIX, when one runs: the server works in a folder
# named after the prefix's device and inode. Each process's identity is read before what
# decides, and holds after it: a process that took the id meanwhile is not the one read.
zk_prefix_server() {
    local dev ino dir proc pid id cwd
    read -r dev ino < <(stat -c '%D %i' "$1" 2>/dev/null) || return 1
    dir=$(printf 'server-%s-%x' "$dev" "$ino")
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        zk_proc_start "$pid" || continue
        id="$pid:$ZK_START:$ZK_BOOT"
        zk_proc_name "$pid"
        [ "$ZK_NAME" = wineserver ] || [ "$ZK_NAME" = wineserver64 ] || continue
        cwd=$(readlink "$proc/cwd" 2>/dev/null) || continue
        [ "${cwd##*/}" = "$dir" ] && zk_proc_is "$id" && echo "$id" && return 0
    done
    return 1
}

# Ends the Wine programs of each wineserver ID given (the prefix PREFIX's, or once its), then
# the server, a few seconds at most: so a start right after it meets no closing server. A
# server whose folder is still PREFIX is asked to end its programs itself; those that are
# left, and all of them once the folder was removed, moved or made again, are found by what
# they are: Wine programs that hold a pipe that the server holds (every Wine process's
# request and reply pipes), listed again until none is left. The run starts its server with
# no descriptor past its standard streams (zk_no_fds), so no pipe that the command's parent
# leaked to it and to a Wine program of another prefix ties the two together.
zk_server_end() {
    local prefix=$1 id round
    shift
    for id in "$@"; do
        zk_proc_is "$id" || continue
        [ "$(zk_prefix_server "$prefix")" != "$id" ] || WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || :
        for ((round = 0; round < 20; round++)); do
            zk_server_clients "$id" || break
            zk_proc_signal_all "${ZK_CLIENTS[@]}"
        done
        zk_proc_signal_all "$id"
    done
    return 0
}

# ZK_CLIENTS := the identities of the Wine programs of the wineserver ID: processes of a
# program in the server's own folder (Wine's loader) that hold a pipe that the server holds
# past its standard streams. Every identity is taken before the descriptors are read and
# must hold after, the server's too. Fails when there are none.
zk_server_clients() {
    local pid=${1%%:*} dir client proc p
    local -A before=()
    ZK_CLIENTS=()
    for proc in /proc/[0-9]*; do
        p=${proc#/proc/}
        zk_proc_start "$p" && before[$p]=$ZK_START
    done
    dir=$(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
    for client in $(find /proc/[0-9]*/exe /proc/[0-9]*/fd -maxdepth 1 -type l -printf '%p %l\n' 2>/dev/null |
        awk -v server="/proc/$pid/" -v dir="${dir%/*}/" '
            { split($1, p, "/"); id = p[3] }
            p[4] == "exe" { exe[id] = $2; next }
            $1 ~ "^" server "fd/" { if (p[5] > 2) mine[$2] = 1; next }
            $2 ~ /^pipe:/ { held[id] = held[id] " " $2 }
            END {
                for (id in held) {
                    if (index(exe[id], dir) != 1) continue
                    n = split(held[id], h, " ")
                    for (i = 1; i <= n; i++) if (h[i] in mine) { print id; break }
                }
            }'); do
        [ -n "${before[$client]:-}" ] && zk_proc_start "$client" && [ "$ZK_START" = "${before[$client]}" ] &&
            ZK_CLIENTS+=("$client:$ZK_START:$ZK_BOOT")
    done
    zk_proc_is "$1" && [ ${#ZK_CLIENTS[@]} -gt 0 ]
}

# Whether the Wine program PROGRAM (its file name) of process PID shows a window on DISPLAY:
# Wine gives each of its X windows the program's name as class and its process
# (_NET_WM_PID), and only a mapped window counts.
zk_shows_window() {
    local w
    for w in $(xwininfo -root -tree 2>/dev/null | awk -v c="(\"$2\" " 'index($0, c) && /^ +0x/ { print $1 }'); do
        xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -qx "_NET_WM_PID(CARDINAL) = $1" &&
            xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
    done
    return 1
}

# What is missing is looked for again under the package lock: a command of another tree may
# have installed it meanwhile.
zk_install() {
    zk_missing || return 0
    zk_apt_locked zk_install_missing
}
zk_install_missing() {
    zk_missing || return 0
    zk_log "installing ${ZK_MISSING[*]}"
    zk_apt_update || zk_log "the package lists could not all be updated; installing from the lists there are"
    zk_apt_install "${ZK_MISSING[@]}"
}
# ZK_MISSING := the packages that are not installed; fails when there are none.
zk_missing() {
    local p
    ZK_MISSING=()
    for p in "${ZK_PACKAGES[@]}"; do
        zk_installed "$p" || ZK_MISSING+=("$p")
    done
    [ ${#ZK_MISSING[@]} -gt 0 ]
}

# One build of a tree at a time: the README's two commands may be started together, and two
# builds of one tree overwrite each other's objects and libraries. The second waits for the
# first and then finds the tree built. zk_build [TARGET...]: only those targets (and what
# they need), else everything.
zk_build() {
    local lock status=0 targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    mkdir -p "$ZK_BUILD"
    exec {lock}>"$ZK_BUILD/.build.lock"
    zk_lock "$lock" "zarnock: another command is building $ZK_BUILD: waiting for it to finish"
    if ! zk_step bash "$ZK_ROOT/scripts/deps.sh" >"$ZK_BUILD/.deps"; then
        status=1
    elif ! zk_step cmake -S "$ZK_ROOT" -B "$ZK_BUILD" -DZARNOCK_DEPS="$(<"$ZK_BUILD/.deps")" >/dev/null; then
        status=1
    elif ! zk_step cmake --build "$ZK_BUILD" -j "$(nproc)" ${targets[@]+"${targets[@]}"} >"$ZK_BUILD/build.log" 2>&1; then
        grep -E -B2 -A6 'error|Error [0-9]' "$ZK_BUILD/build.log" | head -n 150 || :
        zk_log "build failed; the whole output is in $ZK_BUILD/build.log"
        status=1
    fi
    exec {lock}>&-
    return "$status"
}

ZK_XVFB_ID=""
ZK_XCOMPMGR_ID=""
ZK_PREFIX_UP=""
ZK_SERVER_UP=""

# A private display; the number comes from Xvfb itself, so parallel runs never collide. With
# a folder's name, the display and its compositing manager are recorded there as they start
# (FOLDER.xvfb, FOLDER.xcompmgr), for the next run to end should this one be killed.
zk_start_xvfb() {
    local numfile i
    numfile=$(mktemp)
    zk_detached --keep 3 Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" </dev/null >/dev/null 2>&1
    ZK_XVFB_ID=$ZK_DETACHED
    [ -z "${1:-}" ] || zk_write "$1.xvfb" "$ZK_XVFB_ID" || :
    for i in $(seq 100); do
        [ -s "$numfile" ] && break
        sleep 0.1
    done
    [ -s "$numfile" ] || { zk_log "Xvfb did not start"; rm -f "$numfile"; return 1; }
    export DISPLAY=":$(tr -d '\n' <"$numfile")"
    rm -f "$numfile"
    # Per-pixel alpha of layered windows shows only with a compositing manager.
    zk_detached xcompmgr </dev/null >/dev/null 2>&1
    ZK_XCOMPMGR_ID=$ZK_DETACHED
    [ -z "${1:-}" ] || zk_write "$1.xcompmgr" "$ZK_XCOMPMGR_ID" || :
}

# A Wine prefix inside the build tree, made once, with Wine's fonts where GDI+ sees them.
# With "unmanaged" as second argument (the test prefix) Wine's windows are not handed to
# a window manager: on a bare Xvfb, closing a modal dialog then takes milliseconds instead
# of about two seconds. The value is written once per prefix; the marker file says so.
zk_prefix_up() {
    export WINEPREFIX=$1
    ZK_PREFIX_UP=$1
    local unmanaged=${2:-}
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    [ -f "$WINEPREFIX/.zarnock-made" ] || zk_prefix_make "$WINEPREFIX"
    # One persistent server for the run, started with every stream detached (Wine's
    # background services inherit whatever output they are given) and no other descriptor.
    # Its errors are kept: it has been seen to crash in the middle of a run (SIGSEGV, then its
    # own abort). Where a server runs already (a Wine program that the user started in the
    # prefix), it ends with 2 and the run uses that one.
    (zk_no_fds wineserver -p) </dev/null >/dev/null 2>>"$WINEPREFIX.wineserver.log" || true
    zk_step wine wineboot </dev/null >/dev/null 2>&1 || true
    ZK_SERVER_UP=$(zk_prefix_server "$WINEPREFIX") || ZK_SERVER_UP=""
    if [ "$unmanaged" = unmanaged ] && [ ! -f "$WINEPREFIX/.zarnock-unmanaged" ]; then
        zk_step wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 &&
            touch "$WINEPREFIX/.zarnock-unmanaged"
    fi
    # A test program that crashes gets Wine's debugger without its "Program Error" box: the
    # backtrace goes to the test's output and the program ends, instead of waiting for a
    # click until CTest's time-out.
    if [ "$unmanaged" = unmanaged ] && [ ! -f "$WINEPREFIX/.zarnock-nocrashbox" ]; then
        zk_step wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 &&
            touch "$WINEPREFIX/.zarnock-nocrashbox"
    fi
}

# A prefix exists only when whole. A new one is made beside it, in a folder with a name of
# its own, and moved into place (same file system, same inode, so the same server folder)
# once its last step is done. Everything the making starts carries the folder in
# ZK_PREFIX_MAKING, so that what a making cut short left (Ctrl-C, SIGTERM or SIGKILL at any
# moment) is ended by that marker, by the command's end or else by the next making, before
# anything else runs in a prefix of that name; the folder goes with it. A prefix without its
# marker (one made by earlier versions of these scripts, or by a Wine program of the user's)
# is completed where it is, keeping what it holds: Wine writes .update-timestamp before it
# installs anything, and "wineboot -u" installs nothing while the stamp is current. So is one
# that a Wine program of the user's is making or using (its server serves the folder, whose
# registry files are written only later): that program goes on in it. One that such a
# program makes in the prefix's place while the new one is made is taken instead of ours.
ZK_MAKING=""
zk_prefix_make() {
    local prefix=$1 dir uuid
    for dir in "$prefix".making-*; do
        [ -e "$dir" ] || continue
        zk_log "a making of $prefix was cut short: ending what it left"
        zk_making_gone "$dir" "$prefix"
    done
    [ ! -e "$prefix" ] || zk_making_gone "$prefix" "$prefix"
    if [ -f "$prefix/system.reg" ] || zk_prefix_server "$prefix" >/dev/null; then
        zk_log "completing the Wine prefix $prefix"
        zk_prefix_making "$prefix" "$prefix"
        return
    fi
    zk_log "making the Wine prefix $prefix"
    zk_remove "$prefix" || return 1
    read -r uuid </proc/sys/kernel/random/uuid
    zk_prefix_making "$prefix" "$prefix.making-${uuid:0:8}" && return 0
    [ -z "$ZK_MAKING" ] && [ -e "$prefix" ] || return 1
    zk_log "a Wine program of yours made $prefix meanwhile: this run completes that one instead"
    zk_prefix_make "$prefix"
}
# The making of PREFIX in DIR (the prefix itself, which is completed, or a new folder that is
# then moved into its place). Fails with ZK_MAKING empty when a folder that a Wine program
# made meanwhile stands in the prefix's place; ours is then gone.
zk_prefix_making() {
    local prefix=$1 users="" free taken uuid
    ZK_MAKING=$2
    if [ "$ZK_MAKING" = "$prefix" ]; then
        rm -f "$prefix/.update-timestamp"
        # A Wine program of the user's may keep the prefix's server: then it is not waited for.
        users=$(zk_prefix_server "$prefix") || users=""
        zk_in_making wineboot -u </dev/null >/dev/null 2>&1 || true
    else
        mkdir -p "$ZK_MAKING"
        # Wine finds a prefix's server by the folder's device and inode: a server that still
        # serves a removed folder whose inode the new one took would serve it too. Another
        # folder then, made while this one keeps that inode.
        if zk_prefix_server "$ZK_MAKING" >/dev/null; then
            taken=$ZK_MAKING
            read -r uuid </proc/sys/kernel/random/uuid
            ZK_MAKING=$prefix.making-${uuid:0:8}
            mkdir -p "$ZK_MAKING"
            rmdir "$taken"
        fi
        zk_in_making wineboot -i </dev/null >/dev/null 2>&1 || true
    fi
    [ -n "$users" ] || zk_in_making wineserver -w
    mkdir -p "$ZK_MAKING/drive_c/windows/Fonts"
    cp -n /usr/share/wine/fonts/*.ttf "$ZK_MAKING/drive_c/windows/Fonts/" 2>/dev/null || true
    # Whole once Wine's libraries are there and its server, once ended, has saved the registry
    # (a full disk leaves neither, or a library cut short and no registry).
    if [ ! -f "$ZK_MAKING/drive_c/windows/system32/kernel32.dll" ] || { [ -z "$users" ] && [ ! -f "$ZK_MAKING/system.reg" ]; }; then
        free=$(df -Pm "$ZK_MAKING" 2>/dev/null | awk 'NR == 2 { print $4 }')
        if [ -n "$free" ] && [ "$free" -lt 200 ]; then
            zk_log "Wine could not make the prefix $prefix: its disk is full ($free MB free); a prefix takes about 1.3 GB"
        else
            zk_log "Wine could not make the prefix $prefix"
        fi
        return 1
    fi
    touch "$ZK_MAKING/.zarnock-made"
    [ "$ZK_MAKING" = "$prefix" ] || mv -T "$ZK_MAKING" "$prefix" 2>/dev/null || {
        [ -e "$prefix" ] || { zk_log "the new Wine prefix could not be moved to $prefix"; return 1; }
        zk_making_gone "$ZK_MAKING" "$prefix"
        ZK_MAKING=""
        return 1
    }
    ZK_MAKING=""
}
# A step of the making, in its folder and with its marker.
zk_in_making() { zk_step env WINEPREFIX="$ZK_MAKING" ZK_PREFIX_MAKING="$ZK_MAKING" "$@"; }
# What a making in DIR started is ended, and DIR removed unless it is the prefix PREFIX itself
# (one that cannot be removed is said, and stays aside).
zk_making_gone() {
    zk_proc_sweep "ZK_PREFIX_MAKING=$1" 2>/dev/null
    [ "$1" = "$2" ] || zk_remove "$1" || :
}
# Removes the folders given; one that cannot be removed wholly (a folder that turned
# read-only) is said in one line, with the first reason.
zk_remove() {
    rm -rf -- "$@" 2>/dev/null && return 0
    zk_log "$* could not be removed: $(rm -rf -- "$@" 2>&1 | head -n 1)"
    return 1
}

# At the command's end: a making under way is ended with all it started, and its folder
# removed when it was a new one.
zk_prefix_making_end() {
    [ -n "$ZK_MAKING" ] || return 0
    zk_making_gone "$ZK_MAKING" "$ZK_PREFIX_UP"
    ZK_MAKING=""
}

# Wine's sound without a sound card: ALSA's null plug-in as the only device (it takes every
# sample and plays nothing), from a configuration of the test bed's own that stands in for
# the system's and the user's ALSA files, so MCI playback and Core Audio are the real ones
# and no Wine process prints ALSA's "cannot find card" lines. The tests and benchmarks
# always use it; the clock's run only where the machine has no sound card.
zk_null_audio() {
    mkdir -p "$ZK_BUILD"
    # Written aside and moved in: another command of the tree may be reading it right now.
    zk_write "$ZK_BUILD/asoundrc-null" 'pcm.!default { type null }' || [ -s "$ZK_BUILD/asoundrc-null" ] || return 0
    export ALSA_CONFIG_PATH="$ZK_BUILD/asoundrc-null"
}
zk_sound_card() { grep -qs '^ *[0-9]' /proc/asound/cards; }

# The prefix's programs with its server (the one the run started with, then the one that
# serves its folder now, should that server have been replaced), then the display. A Wine
# program that was starting while its server ended starts a server of its own: the folder is
# looked at until it has shown no server twice, 0.2 s apart (ten looks at most). A program
# whose server is gone without having ended it (a server that crashed or was killed, a
# program that reached the server just as it ended its programs) waits for the server's
# reply for ever, holding no pipe of any server: at each look that finds no server, such
# programs are found by the prefix in their environment.
# Debian's Wine folder: its loaders and servers.
ZK_WINE_DIR=/usr/lib/wine
zk_testbed_down() {
    local server none=0 round
    if [ -n "$ZK_PREFIX_UP" ]; then
        zk_server_end "$ZK_PREFIX_UP" "$ZK_SERVER_UP"
        for ((round = 0; round < 10 && none < 2; round++)); do
            if server=$(zk_prefix_server "$ZK_PREFIX_UP"); then
                none=0
                zk_server_end "$ZK_PREFIX_UP" "$server"
            else
                none=$((none + 1))
                zk_proc_sweep --wine-programs "$ZK_WINE_DIR" "WINEPREFIX=$ZK_PREFIX_UP" 2>/dev/null
                [ "$none" = 2 ] || sleep 0.2
            fi
        done
        ZK_PREFIX_UP="" ZK_SERVER_UP=""
    fi
    [ -n "$ZK_XCOMPMGR_ID" ] && zk_proc_end "$ZK_XCOMPMGR_ID" 2>/dev/null
    [ -n "$ZK_XVFB_ID" ] && zk_proc_end "$ZK_XVFB_ID" 2>/dev/null
    ZK_XCOMPMGR_ID=""
    ZK_XVFB_ID=""
    return 0
}

# Whether this kernel runs 32-bit x86 programs at all: some virtual machines' kernels are
# built without it. The probe is a 32-bit program of 91 bytes that only exits 0.
zk_i386_runs() {
    local probe="$ZK_BUILD/i386-probe"
    mkdir -p "$ZK_BUILD"
    if [ ! -x "$probe" ]; then
        python3 - "$probe" <<'PY'
import struct, sys
code = bytes([0x31, 0xC0, 0x40, 0x31, 0xDB, 0xCD, 0x80])  # exit(0) through int 0x80
base, size = 0x08048000, 52 + 32 + 7
header = b"\x7fELF\x01\x01\x01" + bytes(9) + struct.pack(
    "<HHIIIIIHHHHHH", 2, 3, 1, base + 84, 52, 0, 0, 52, 32, 1, 0, 0, 0)
segment = struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000)
with open(sys.argv[1], "wb") as f:
    f.write(header + segment + code)
PY
        chmod +x "$probe"
    fi
    "$probe" 2>/dev/null
}

# Wine's 64-bit loader only, for "wine" and for the "wine-stable" that wineboot calls: with
# wine32 installed, Debian's wine script would pick the 32-bit loader. The clock is a 64-bit
# program and needs nothing 32-bit; ZK_I386=no (with the reason in ZK_I386_WHY) tells the
# 32-bit test to skip itself.
zk_wine64_only() {
    local name text="#!/bin/sh
export WINELOADER=\"\${WINELOADER:-$ZK_WINE_DIR/wine64}\"
exec $ZK_WINE_DIR/wine64 \"\$@\""
    export ZK_I386=no ZK_I386_WHY=$1
    mkdir -p "$ZK_BUILD/wine64-only"
    # Written aside and moved in: another run of the tree may be starting one right now.
    for name in wine wine-stable; do
        zk_write --exec "$ZK_BUILD/wine64-only/$name" "$text" || return 1
    done
    export PATH="$ZK_BUILD/wine64-only:$PATH"
}

# 32-bit programs (the firewall library's end-to-end test) need Debian's wine32 from the
# i386 architecture. Where it cannot be had (a kernel without 32-bit programs, a mirror that
# is out of step) Wine runs 64-bit only and the 32-bit test is skipped with the reason.
zk_wine32() {
    local status=0
    # The package lock only where something may change: a mark to take back, or wine32 to
    # install; else the same steps change nothing.
    if [ ! -f "$ZK_I386_MARK" ] && { ! zk_i386_runs || zk_installed wine32:i386; }; then
        zk_wine32_locked || status=$?
    else
        zk_apt_locked zk_wine32_locked || status=$?
    fi
    case $status in
    0) return 0 ;;
    2)
        zk_log "this kernel runs no 32-bit programs: Wine runs 64-bit only and the 32-bit test is skipped"
        zk_wine64_only "this kernel runs no 32-bit programs" ;;
    *)
        zk_log "wine32 (i386) could not be installed ($ZK_WINE32_FAILED): vostrel_e2e, the 32-bit library's end-to-end test, is not run"
        zk_wine64_only "wine32 (i386) could not be installed" ;;
    esac
}
# Under the package lock (one command at a time changes the architecture, commands of other
# trees too); the first takes back what a command ended during its install left, on any
# kernel. 2 where the kernel runs no 32-bit programs.
zk_wine32_locked() {
    zk_i386_undo
    zk_i386_runs || return 2
    zk_installed wine32:i386 && return 0
    zk_log "installing wine32 (i386)"
    zk_install_wine32
}

# An architecture added here is removed again when nothing of it got installed, so the
# machine's package setup is as it was (and its own apt-get update is not broken by it). A
# mark outside the tree, made once the architecture is added, says it was added here: a run
# ended during the install leaves it for the next run of any tree, and a signal during the
# install takes it back at once (zk_end, once the install step has stopped).
ZK_I386_MARK=$ZK_CACHE/i386-added
ZK_WINE32_FAILED=""
ZK_I386_PENDING=""
zk_i386_configured() { dpkg --print-foreign-architectures | grep -qx i386; }
zk_install_wine32() {
    if ! zk_i386_configured; then
        if ! dpkg --add-architecture i386; then
            ZK_WINE32_FAILED="dpkg could not add the i386 architecture"
            return 1
        fi
        touch "$ZK_I386_MARK"
    fi
    ZK_I386_PENDING=1
    if ! zk_apt_update; then
        ZK_WINE32_FAILED="apt-get update failed; is the package mirror in the middle of a sync?"
    elif ! zk_apt_install wine32:i386; then
        ZK_WINE32_FAILED="apt-get install failed"
    else
        rm -f "$ZK_I386_MARK"
    fi
    zk_i386_undo
    ZK_I386_PENDING=""
    zk_installed wine32:i386
}

# Takes back an architecture that the mark says was added here, while nothing of it is
# installed. A mark whose architecture is not there, or is in use, names nothing of ours any
# more and is dropped; a removal that fails keeps the mark for the next run.
zk_i386_undo() {
    [ -f "$ZK_I386_MARK" ] || return 0
    if ! zk_i386_configured || dpkg-query -W -f='${Architecture}\n' 2>/dev/null | grep -qx i386; then
        rm -f "$ZK_I386_MARK"
        return 0
    fi
    if ! dpkg --remove-architecture i386; then
        zk_log "the i386 architecture added for wine32 could not be removed again; the next run tries again"
        return 0
    fi
    rm -f "$ZK_I386_MARK"
    zk_step --gentle apt-get update -qq >/dev/null 2>&1
    zk_log "the i386 architecture added for wine32 is removed again"
}

# A prefix made before wine32 was there has no syswow64 and runs no program once wine32 is
# there: a prefix of the tests' own is made again (called after the run's live check).
zk_prefix_wine32() {
    [ "${ZK_I386:-}" = no ] && return 0
    if [ -f "$1/system.reg" ] && [ ! -f "$1/drive_c/windows/syswow64/kernel32.dll" ]; then
        zk_log "making $1 again: it was made before wine32"
        WINEPREFIX=$1 wineserver -k >/dev/null 2>&1 || true
        # Its mark first: a removal cut short leaves a prefix that the next run makes whole.
        rm -f "$1/.zarnock-made"
        zk_remove "$1"
    fi
}
