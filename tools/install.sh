#!/bin/sh
# Installs what a build made, as `make install` does:
#   install.sh BUILD PREFIX [DESTDIR]
# PREFIX/bin: vthost, vthost-bridge; PREFIX/share/vthost: the sessions'
# locales and the DOS programs (dos/: VTHOST.COM, TTYSVC.COM, the keyboard
# layouts' NAME.KEY, and a README.TXT in CRLF);
# PREFIX/share/man: the manuals; PREFIX/lib/systemd/system: the units.
# DESTDIR, when given, is put in front of every path (for packaging).
set -eu
build=$1
prefix=$2
destdir=${3:-}
source=$(cd "$(dirname "$0")/.." && pwd)
case $prefix in
  /*) ;;
  *) echo "install: PREFIX must be an absolute path, not \"$prefix\"" >&2; exit 2 ;;
esac
root=$destdir$prefix
for file in vthost vthost-bridge pc/dos/VTHOST.COM ttysvc/TTYSVC.COM; do
  if [ ! -f "$build/$file" ]; then
    echo "install: $build/$file is missing (run make first)" >&2
    exit 1
  fi
done

install -d "$root/bin" "$root/share/vthost/dos" "$root/share/man/man1" "$root/share/man/man8" \
  "$root/lib/systemd/system"
install -m 0755 "$build/vthost" "$build/vthost-bridge" "$root/bin/"

# The locales (their shared files stay hard links, as the build made them);
# the build's own marker stays behind.
rm -rf "$root/share/vthost/locales"
install -d "$root/share/vthost/locales"
cp -R --preserve=links "$build/locales/." "$root/share/vthost/locales/"
rm -f "$root/share/vthost/locales/made"
chmod -R u=rwX,go=rX "$root/share/vthost/locales"

install -m 0644 "$build/pc/dos/VTHOST.COM" "$build/ttysvc/TTYSVC.COM" "$root/share/vthost/dos/"
# The keyboard layouts' table files (VTHOST /K:NAME reads NAME.KEY).
for table in "$build"/pc/dos/*.KEY; do
  [ -f "$table" ] && install -m 0644 "$table" "$root/share/vthost/dos/"
done
sed 's/\r*$/\r/' "$source/docs/dos/README.TXT" > "$root/share/vthost/dos/README.TXT"
chmod 0644 "$root/share/vthost/dos/README.TXT"

# The units name the programs where they are installed.
for unit in "$source"/bridge/systemd/*; do
  sed "s|@BINDIR@|$prefix/bin|g" "$unit" > "$root/lib/systemd/system/$(basename "$unit")"
  chmod 0644 "$root/lib/systemd/system/$(basename "$unit")"
done

gzip -9n < "$source/docs/man/vthost.1" > "$root/share/man/man1/vthost.1.gz"
gzip -9n < "$source/docs/man/vthost-bridge.8" > "$root/share/man/man8/vthost-bridge.8.gz"
chmod 0644 "$root/share/man/man1/vthost.1.gz" "$root/share/man/man8/vthost-bridge.8.gz"
