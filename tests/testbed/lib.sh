# Shared by the test bed's own tests: a table of checks, and stand-ins linked under their
# names into DIR/bin, first on PATH (standins DIR [NAME...]: with the further NAMEs among
# them), so no test touches this machine's setup:
#   apt-get     its update fails as a mirror in the middle of a sync does; install exits
#               $STANDIN_INSTALL (0 when unset); "remove": it installs only by removing a
#               package, and fails when told not to remove any
#   dpkg        its foreign architectures are DIR/archs, which adding and removing one
#               changes; the actions named in $STANDIN_DPKG_FAIL fail
#   dpkg-query  knows nothing of $STANDIN_MISSING ("all": of any package), asks the real one
#               of the rest ("none": has every package); lists an i386 package when
#               $STANDIN_I386_USED is set
#   cmake       does nothing (the programs are built); xdg-open starts a program that goes
#               on after it, as a browser does, and writes its id to DIR/opened
#   ctest       (further) runs a test of $STANDIN_CTEST_SECONDS, which gets the default
#               SIGHUP back as ctest's tests do while ctest ignores it, and records its end
#               as "ctest end STATUS"
#   apt-cache   (further) fails as it does for a deb-src entry whose lists are not fetched
#   wine, wineserver  (further) do nothing
# Every call is recorded in DIR/calls.
# A failing check says what it saw: the command with its values (a status compared, say),
# and what the command printed (nothing_left, for one, prints the processes left).
failures=0
passes=0
check() {
    local what=$1 out
    shift
    if out=$("$@" 2>&1); then
        echo "ok   $what"
        passes=$((passes + 1))
    else
        echo "FAIL $what"
        echo "     saw: $*"
        [ -z "$out" ] || sed 's/^/     /' <<<"$out"
        failures=$((failures + 1))
    fi
}
summary() { echo "$passes passed, $failures failed"; [ "$failures" -eq 0 ]; }

standins() {
    mkdir -p "$1/bin"
    cat >"$1/bin/standin" <<'SH'
#!/bin/sh
echo "$(basename "$0") $*" >>"$STANDIN_DIR/calls"
case $(basename "$0") in
apt-get) case "$*" in
    *update*) echo "E: ... File has unexpected size. Mirror sync in progress?" >&2; exit 100 ;;
    *install*) case "${STANDIN_INSTALL:-0} $*" in
        remove\ *--no-remove*) echo "E: Packages need to be removed but remove is disabled." >&2; exit 100 ;;
        remove\ *) exit 0 ;; esac
        exit "${STANDIN_INSTALL:-0}" ;; esac ;;
dpkg) case " ${STANDIN_DPKG_FAIL:-} " in *" $1 "*) exit 2 ;; esac
    case $1 in
    --print-foreign-architectures) cat "$STANDIN_DIR/archs" 2>/dev/null ;;
    --add-architecture) echo "$2" >>"$STANDIN_DIR/archs" ;;
    --remove-architecture) sed -i "/^$2\$/d" "$STANDIN_DIR/archs" ;;
    esac ;;
dpkg-query) case "$*" in *'{Architecture}'*) [ -z "${STANDIN_I386_USED:-}" ] || echo i386; exit 0 ;; esac
    case "$STANDIN_MISSING $*" in all\ * | *\ *"$STANDIN_MISSING"*) exit 1 ;; none\ *) echo 'install ok installed'; exit 0 ;; esac
    exec /usr/bin/dpkg-query "$@" ;;
xdg-open) setsid sleep 600 </dev/null >/dev/null 2>&1 &
    echo $! >"$STANDIN_DIR/opened" ;;
ctest) trap '' HUP
    env --default-signal=HUP sleep "${STANDIN_CTEST_SECONDS:-0}"
    echo "ctest end $?" >>"$STANDIN_DIR/calls" ;;
apt-cache) echo "E: You must put some 'deb-src' URIs in your sources.list" >&2; exit 100 ;;
esac
exit 0
SH
    chmod +x "$1/bin/standin"
    for name in apt-get dpkg dpkg-query cmake xdg-open "${@:2}"; do ln -sf standin "$1/bin/$name"; done
    export STANDIN_DIR=$1 PATH="$1/bin:$PATH" STANDIN_MISSING=${STANDIN_MISSING:-all}
}

# terminal NAME [--background] COMMAND...: COMMAND typed into an interactive shell in a
# terminal of its own (a pty of script's, whose output goes to NAME.out), through a shell
# that outlives the terminal's SIGHUP (COMMAND gets it as usual) to keep COMMAND's status in
# NAME.status; with --background, followed by "& sleep 1; exit". Then $term is the terminal,
# $session its session, $group COMMAND's process group; close_terminal closes it as its
# window's close does, the command getting a further SIGHUP as from the shell in it.
terminal() {
    local name=$1 and=""
    shift
    [ "$1" = --background ] && { and=" & sleep 1; exit"; shift; }
    rm -f "$name".{sid,status}
    printf 'bash -c %q%s%s\n' 'echo "$PPID $$" >"$0.sid"; trap : HUP; "$@"; echo $? >"$0.status"' \
        "$(printf ' %q' "$name" "$@")" "$and" >"$name.typed"
    script -qfec "bash --norc -i -c '. $name.typed'" "$name.out" </dev/null >/dev/null 2>&1 &
    term=$!
    for _ in $(seq 100); do [ -s "$name.sid" ] && break; sleep 0.1; done
    read -r session group <"$name.sid"
}
close_terminal() {
    { kill -KILL "$term"; wait "$term"; } 2>/dev/null
    sleep 0.05
    kill -HUP -- "-$group" 2>/dev/null
}
# The status that NAME's command ended with, once it has ended (SECONDS at most, default 60).
status_of() {
    for _ in $(seq "${2:-60}"0); do [ -s "$1.status" ] && break; sleep 0.1; done
    cat "$1.status" 2>/dev/null
}
