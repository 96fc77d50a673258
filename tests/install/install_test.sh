#!/bin/bash
# `make install` into a DESTDIR and `make deb`, as a user runs them:
#   install_test.sh SOURCE-FOLDER BUILD-FOLDER
# The installed files and the DOS folder's names and line ends; the installed
# programs run with the source and build folders hidden (a private mount
# namespace), so that they can read nothing there; the manuals render
# without a warning; the package installs into a scratch root and its
# removal leaves nothing behind.
set -u
source=$1
build=$(cd "$2" && pwd)
failed=0
check() {  # check WHAT COMMAND...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=$((failed + 1)); fi
}
scratch=$(mktemp -d /tmp/vthost-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
prefix=/opt/vt
make_quietly() { (cd "$source" && env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make BUILD="$build" "$@" > "$scratch/make.log" 2>&1) || { cat "$scratch/make.log"; return 1; }; }

check "make install DESTDIR PREFIX" make_quietly install DESTDIR="$root" PREFIX="$prefix"
installed="bin/vthost bin/vthost-bridge share/man/man1/vthost.1.gz share/man/man8/vthost-bridge.8.gz
  lib/systemd/system/vthost-bridge@.service lib/systemd/system/vthost-bridge.socket lib/systemd/system/vthost-bridge.service
  share/vthost/dos/VTHOST.COM share/vthost/dos/TTYSVC.COM share/vthost/dos/US.KEY share/vthost/dos/README.TXT"
[ -f "$build/locales/C.ISO-8859-1/LC_CTYPE" ] && installed="$installed share/vthost/locales/C.ISO-8859-1/LC_CTYPE"
for file in $installed; do
    check "installed $prefix/$file" test -f "$root$prefix/$file"
done
check "nothing installed outside PREFIX" test "$(ls "$root")" = opt
check "the units start the installed bridge" grep -q "^ExecStart=$prefix/bin/vthost-bridge --serial /dev/%I --login\$" \
    "$root$prefix/lib/systemd/system/vthost-bridge@.service"
check "the DOS programs are the build's" cmp -s "$build/pc/dos/VTHOST.COM" "$root$prefix/share/vthost/dos/VTHOST.COM"
eight_three() {
    local bad
    bad=$(ls "$root$prefix/share/vthost/dos" | grep -vE '^[A-Z0-9_~-]{1,8}(\.[A-Z0-9_~-]{1,3})?$')
    [ -z "$bad" ] || { echo "  not a DOS 8.3 name: $bad"; return 1; }
}
check "the DOS folder holds 8.3 names only" eight_three
crlf() {
    local text=$root$prefix/share/vthost/dos/README.TXT lines
    lines=$(wc -l < "$text")
    [ "$lines" -gt 10 ] && [ "$(grep -c $'\r$' "$text")" = "$lines" ] && ! grep -q $'\r\r' "$text"
}
check "README.TXT ends every line with CR LF" crlf

# The installed programs, with the source and build folders out of sight.
cat > "$scratch/demo.keys" <<KEYS
wait-for tty1\$
type echo installed\n
wait-for installed
KEYS
cat > "$scratch/locale.keys" <<KEYS
wait-for [$root$prefix/share/vthost/locales]
wait-for ISO-8859-1
KEYS
hidden() {  # runs COMMAND... with both folders covered by empty ones (the build first: it may lie in the source)
    unshare --mount --propagation private sh -c \
        'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" && shift 2 && cd / && exec "$@"' \
        sh "$build" "$source" "$@"
}
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2> /dev/null; then
    check "the source and build folders can be hidden" \
        hidden sh -c '[ ! -e "$1/CMakeCache.txt" ] && [ ! -e "$2/Makefile" ]' sh "$build" "$source"
    check "installed vthost --tty demo runs a key script" \
        hidden "$root$prefix/bin/vthost" --tty demo --frontend headless --keys "$scratch/demo.keys"
    if [ -f "$build/locales/C.ISO-8859-1/LC_CTYPE" ]; then
        check "installed vthost's shells take the installed locales" \
            hidden env LANG=C.UTF-8 "$root$prefix/bin/vthost" --frontend headless --keys "$scratch/locale.keys" \
            --shell 'echo "[$LOCPATH]"; locale charmap; sleep 5'
    fi
    help() { hidden "$root$prefix/bin/vthost-bridge" --help | grep -q '^usage: vthost-bridge'; }
    check "installed vthost-bridge --help" help
else
    echo "SKIPPED: running the installed programs with the build hidden needs root and mount namespaces"
fi

# The units, installed where they run from (no DESTDIR), as systemd reads
# them: every warning fails, and their manual must be found.
units=$scratch/units
check "make install PREFIX (no DESTDIR)" make_quietly install PREFIX="$units"
verify() {
    local said
    said=$(cd "$units/lib/systemd/system" && MANPATH="$units/share/man" \
        systemd-analyze verify ./vthost-bridge@ttyS0.service ./vthost-bridge.socket ./vthost-bridge.service 2>&1)
    local status=$?
    [ "$status" -eq 0 ] && [ -z "$said" ] || { echo "$said"; return 1; }
}
check "systemd-analyze verify of vthost-bridge@ttyS0.service, vthost-bridge.socket and .service" verify

# The manuals: any warning of man's formatter fails.
for page in man1/vthost.1.gz man8/vthost-bridge.8.gz; do
    render() {
        local out warnings
        out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -E UTF-8 -l "$root$prefix/share/man/$page" 2> "$scratch/warnings")
        warnings=$(cat "$scratch/warnings")
        [ -z "$warnings" ] || { echo "$warnings"; return 1; }
        echo "$out" | grep -q '^NAME' && echo "$out" | grep -q '^EXIT STATUS'
    }
    check "man -l $page renders without warnings" render
done

# The package: its files, then an install and a purge in a scratch root.
check "make deb" make_quietly deb
package=$(ls "$build"/vthost_*.deb 2> /dev/null | head -n 1)
dpkg-deb -c "$package" | awk '{print $6}' > "$scratch/contents"
listed() { grep -qx "./usr/$1" "$scratch/contents"; }
for file in bin/vthost bin/vthost-bridge share/man/man1/vthost.1.gz share/man/man8/vthost-bridge.8.gz \
            lib/systemd/system/vthost-bridge@.service lib/systemd/system/vthost-bridge.socket \
            share/vthost/dos/VTHOST.COM share/vthost/dos/TTYSVC.COM share/vthost/dos/README.TXT; do
    check "the package holds /usr/$file" listed "$file"
done
check "the package lists no file outside /usr" test -z "$(grep -v '^\./\(usr/.*\)\?$' "$scratch/contents")"
target=$scratch/target
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
touch "$target/var/lib/dpkg/status" "$target/var/lib/dpkg/available"
# --force-not-root: a scratch root needs no root (harmless as root).
dpkg_in() { dpkg --root="$target" --log=/dev/null --force-not-root "$@" > "$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; return 1; }; }
check "the package installs into a scratch root" dpkg_in --force-depends -i "$package"
check "installed there: vthost, its manual, the DOS programs" \
    test -x "$target/usr/bin/vthost" -a -f "$target/usr/share/man/man1/vthost.1.gz" -a -f "$target/usr/share/vthost/dos/TTYSVC.COM"
check "the package is removed again" dpkg_in --purge vthost
leftovers() {
    local left
    left=$(cd "$target" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*')
    [ -z "$left" ] || { echo "  left behind: $left"; return 1; }
}
check "its removal leaves nothing behind" leftovers

echo "$failed failed"
[ "$failed" -eq 0 ]
