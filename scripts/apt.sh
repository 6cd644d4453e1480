# apt-get for the commands, sourced by the test bed, deps.sh and chrony.sh (with procs.sh:
# apt-get runs as a step that a signal stops where dpkg safely can).
#
# zk_installed PACKAGE: whether dpkg has it installed.
#
# zk_apt_locked CMD...: runs CMD (a function or program) holding the lock of this machine's
# package setup (architectures, the deb-src entry, the package lists, installs), taken by
# every command of every tree, and only to change something there: what a second command
# finds missing or out of date, it finds again once the first has done its part. Taken once
# however deeply the calls nest; apt-get and what it starts do not hold it. ZARNOCK_APT_LOCK
# names another lock file (the test bed's own tests, which change nothing of the machine's).
#
# zk_apt_update: apt-get update, tried again a few times: a mirror in the middle of a sync
# serves index files that do not match its release file for a while ("Mirror sync in
# progress?"). ZK_APT_TRIES and ZK_APT_PAUSE (seconds) set the attempts.
ZK_APT_TRIES=${ZK_APT_TRIES:-3}
ZK_APT_PAUSE=${ZK_APT_PAUSE:-20}
ZK_CACHE=${ZARNOCK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarnock}
ZK_APT_LOCK_FILE=${ZARNOCK_APT_LOCK:-$ZK_CACHE/apt.lock}
ZK_APT_LOCK=""
zk_apt_locked() {
    [ -z "$ZK_APT_LOCK" ] || { "$@"; return; }
    local fd status=0
    mkdir -p "$(dirname "$ZK_APT_LOCK_FILE")"
    exec {fd}>"$ZK_APT_LOCK_FILE"
    zk_lock "$fd" "zarnock: another command is changing this machine's packages: waiting for it to finish" || status=$?
    [ "$status" != 0 ] || { ZK_APT_LOCK=$fd; "$@" || status=$?; }
    exec {fd}>&-
    ZK_APT_LOCK=""
    return "$status"
}

zk_apt_update() { zk_apt_locked zk_apt_update_locked; }
zk_apt_update_locked() {
    local try
    for ((try = 1; ; try++)); do
        zk_step --gentle apt-get update -qq >&2 {ZK_APT_LOCK}>&- && return 0
        [ "$try" -ge "$ZK_APT_TRIES" ] && return 1
        echo "zarnock: apt-get update failed; trying again in $ZK_APT_PAUSE s" >&2 || :
        zk_step sleep "$ZK_APT_PAUSE"
    done
}

zk_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }

# zk_apt_install PACKAGE...: installs without recommends and never removes a package of the
# machine's to settle a conflict; it also waits for an apt or dpkg of someone else's that
# holds dpkg's lock. A failure says in one line what could not be installed, and why when
# apt-get would have had to remove something.
zk_apt_install() { zk_apt_locked zk_apt_install_locked "$@"; }
zk_apt_install_locked() {
    local out status=0
    out=$(mktemp)
    zk_step --gentle env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends --no-remove \
        -o DPkg::Lock::Timeout=600 "$@" >/dev/null 2>"$out" {ZK_APT_LOCK}>&- || status=$?
    if [ "$status" != 0 ]; then
        if grep -q 'remove is disabled' "$out"; then
            echo "zarnock: could not install $* without removing packages of this machine, which these commands never do" >&2 || :
        else
            grep -E '^E:' "$out" | head -n 3 >&2 || :
            echo "zarnock: could not install $*" >&2 || :
        fi
    fi
    rm -f "$out"
    return "$status"
}
