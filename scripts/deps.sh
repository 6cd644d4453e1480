#!/usr/bin/env bash
# Builds the libraries the clock links against (libcurl with Schannel, zlib, minizip's
# zip writer) from Debian's source packages with the 64-bit cross compiler, and caches
# them outside the clone, keyed by the source versions and by this recipe.
# Prints the folder that holds include/ and lib/.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
triplet=x86_64-w64-mingw32
jobs=$(nproc)

# No line that cannot be written (a terminal that is gone, a pipe whose reader has ended)
# stops the build: a write to a pipe that is gone fails like any other, rather than ending the
# script (what it starts gets the default back). Every failure says what failed and what to do.
trap : PIPE
log() { echo "deps: $*" >&2 || :; }
fail() { log "$*"; exit 1; }
again="run the command again"
trap 'log "\"$BASH_COMMAND\" failed (line $LINENO): the lines above say why; $again"' ERR
source "$here/apt.sh"
source "$here/procs.sh"
cache_root=$ZK_CACHE
# Lists that could not all be updated still hold what they held: go on with them.
update() { zk_apt_update || log "the package lists could not all be updated; going on with the lists there are"; }

# apt-get source needs a deb-src entry: copy the system's own entry and change its type, and
# fetch its lists. Made under the package lock, so that a command of another tree that finds
# the entry also finds its lists; one that finds it takes no lock. The folder may be given
# for the tests (ZARNOCK_APT_SOURCES).
sources=${ZARNOCK_APT_SOURCES:-/etc/apt}
has_deb_src() { grep -rqsE '^(Types:.*deb-src|deb-src )' "$sources/sources.list" "$sources/sources.list.d/"; }
ensure_deb_src() {
    has_deb_src && return 0
    local src entry text
    src=$(grep -lsE '^Types:.*\bdeb\b' "$sources"/sources.list.d/*.sources | head -n 1 || :)
    if [ -n "$src" ]; then
        entry=$sources/sources.list.d/zarnock-deb-src.sources
        text=$(sed -E 's/^Types:.*/Types: deb-src/' "$src")
    elif [ -f "$sources/sources.list" ]; then
        entry=$sources/sources.list.d/zarnock-deb-src.list
        text=$(sed -nE 's/^deb (.*)/deb-src \1/p' "$sources/sources.list")
    else
        fail "no apt sources entry to copy in $sources: add this machine's Debian entry there, then $again"
    fi
    zk_write "$entry" "$text" || fail "could not add the deb-src entry (as root, with room on the disk, $again)"
    log "added a deb-src entry; updating the package lists"
    update
}

# VERSIONS := the source versions of PACKAGE that apt knows of, newest first. A mirror may
# lack the newest one (seen with security updates), so fetching walks down this list. Fails
# with the reason in WHY (apt-cache's own words where it failed).
find_versions() {
    local out status=0
    VERSIONS=""
    out=$(apt-cache showsrc "$1" 2>&1) || status=$?
    if [ "$status" != 0 ]; then
        WHY="apt-cache showsrc $1 failed: $(grep -m 1 -E '^E:' <<<"$out" || echo "status $status")"
        return 1
    fi
    VERSIONS=$(sed -n 's/^Version: //p' <<<"$out" | sort -u -r -V | tr '\n' ' ')
    VERSIONS=${VERSIONS% }
    [ -n "$VERSIONS" ] || { WHY="apt knows no source package $1"; return 1; }
}
find_sources() { find_versions curl && curl_v=$VERSIONS && find_versions zlib && zlib_v=$VERSIONS; }

fetch_source() {
    local v
    for v in $1; do
        if apt-get source -qq "$2=$v" >/dev/null 2>&1; then return 0; fi
        log "source $2=$v could not be fetched; trying an older one"
    done
    fail "no source of $2 could be fetched: check that the package mirror answers, then $again"
}

has_deb_src || zk_apt_locked ensure_deb_src || exit 1
command -v dpkg-source >/dev/null || zk_apt_install dpkg-dev ||
    fail "dpkg-dev, which apt-get source needs, could not be installed (the lines above say why); $again"
if ! find_sources; then
    log "$WHY; updating the package lists"
    update
    find_sources || fail "cannot find the curl and zlib source packages ($WHY): check the deb-src entry in $sources/sources.list.d and that the package mirror answers, then $again"
fi
key=$(echo "curl $curl_v zlib $zlib_v" | cat - "${BASH_SOURCE[0]}" "$here/../cmake/toolchain-$triplet.cmake" |
      sha256sum | cut -c1-16)
key="curl_${curl_v%% *}-zlib_${zlib_v%% *}-$key"
key=${key//[:+ ]/_}
prefix="$cache_root/deps/$key/$triplet"

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# One build of the libraries at a time per cache: a second command (another build tree, or
# the README's other command) waits for the first and then takes what it built.
mkdir -p "$cache_root"
exec {lock}>"$cache_root/deps.lock"
zk_lock "$lock" "deps: another command is building the libraries into $cache_root: waiting for it to finish"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

log "building $key into $prefix"
work="$cache_root/work.$$"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/include/minizip" "$prefix/lib"
trap 'rm -rf "$work"' EXIT
cd "$work"
fetch_source "$curl_v" curl
fetch_source "$zlib_v" zlib
curl_src=$(find . -maxdepth 1 -type d -name 'curl-*' | head -n 1)
zlib_src=$(find . -maxdepth 1 -type d -name 'zlib-*' | head -n 1)

toolchain="$here/../cmake/toolchain-$triplet.cmake"

# zlib: only the static target builds from Debian's source (it lacks the DLL's resource file).
cmake -S "$zlib_src" -B zlib-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build zlib-build --target zlibstatic -j "$jobs" >/dev/null
cp zlib-build/libzlibstatic.a "$prefix/lib/libz.a"
cp "$zlib_src/zlib.h" zlib-build/zconf.h "$prefix/include/"

# minizip: the zip writer of zlib's contributions, compiled by hand.
mz="$zlib_src/contrib/minizip"
for f in zip ioapi; do
    $triplet-gcc-posix -O2 -DNOCRYPT -DNOUNCRYPT -I"$prefix/include" -c "$mz/$f.c" -o "$f.o"
done
$triplet-ar rcs "$prefix/lib/libminizip.a" zip.o ioapi.o
cp "$mz/zip.h" "$mz/ioapi.h" "$prefix/include/minizip/"

# libcurl: static, Schannel for TLS, nothing else optional.
cmake -S "$curl_src" -B curl-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBSSH2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_USE_LIBPSL=OFF -DENABLE_MANUAL=OFF >/dev/null
cmake --build curl-build -j "$jobs" >/dev/null
cmake --install curl-build >/dev/null

touch "$prefix/.complete"
log "done"
echo "$prefix"
