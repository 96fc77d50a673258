#!/bin/bash
# Runs COMMAND... in a private mount namespace whose password, group and
# shadow files hold root and one test user (name, uid and password in
# VTHOST_TEST_USER, VTHOST_TEST_UID, VTHOST_TEST_PASSWORD), over an empty
# /run and /var/log (utmp, wtmp, lastlog): the machine's own accounts and
# records are neither read nor touched. Needs root; otherwise it says so
# and exits with 77 (skipped).
set -u
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2> /dev/null; then
    echo "SKIPPED: a private mount namespace with its own accounts needs root"
    exit 77
fi
export VTHOST_TEST_USER=vttest VTHOST_TEST_UID=4711 VTHOST_TEST_PASSWORD='correct horse 7'
accounts=$(mktemp -d /tmp/vthost-accounts.XXXXXX)
trap 'rm -rf "$accounts"' EXIT
chmod 755 "$accounts"
mkdir "$accounts/home"
chown "$VTHOST_TEST_UID:$VTHOST_TEST_UID" "$accounts/home"
hash=$(openssl passwd -6 "$VTHOST_TEST_PASSWORD") || exit 1
printf 'root:x:0:0:root:/root:/bin/sh\n%s:x:%s:%s:vthost test user:%s:/bin/sh\n' \
    "$VTHOST_TEST_USER" "$VTHOST_TEST_UID" "$VTHOST_TEST_UID" "$accounts/home" > "$accounts/passwd"
printf 'root:x:0:\nutmp:x:43:\n%s:x:%s:\n' "$VTHOST_TEST_USER" "$VTHOST_TEST_UID" > "$accounts/group"
printf 'root:*:19000:0:99999:7:::\n%s:%s:19000:0:99999:7:::\n' "$VTHOST_TEST_USER" "$hash" > "$accounts/shadow"
chmod 600 "$accounts/shadow"
unshare --mount --propagation private bash -c '
    set -e
    for file in passwd group shadow; do mount --bind "$1/$file" /etc/$file; done
    mount -t tmpfs none /run
    mount -t tmpfs none /var/log
    touch /run/utmp /var/log/wtmp /var/log/btmp /var/log/lastlog
    shift
    exec "$@"' sh "$accounts" "$@"
