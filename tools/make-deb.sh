#!/bin/sh
# Builds the Debian package of what a build made, installed as with
# PREFIX=/usr, into BUILD/vthost_VERSION_ARCH.deb:
#   make-deb.sh BUILD
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
version=$("$build/vthost" --version | sed -n 's/^vthost //p')
arch=$(dpkg --print-architecture)
stage=$build/deb
rm -rf "$stage"
"$source/tools/install.sh" "$build" /usr "$stage"
strip --strip-unneeded "$stage/usr/bin/vthost" "$stage/usr/bin/vthost-bridge"
install -d "$stage/usr/share/doc/vthost"
install -m 0644 "$source/README.md" "$stage/usr/share/doc/vthost/README.md"

# The packages of the libraries the two programs load by name.
depends=$(
  for program in vthost vthost-bridge; do
    objdump -p "$build/$program" | sed -n 's/^ *NEEDED *//p'
  done | sort -u | while read -r library; do
    path=$(ldconfig -p | awk -v name="$library" '$1 == name { print $NF; exit }')
    [ -n "$path" ] || continue
    { dpkg -S "$path" || dpkg -S "$(readlink -f "$path")"; } 2>/dev/null | head -n 1 | sed 's/:.*//'
  done | sort -u | tr '\n' ' ' | sed 's/ *$//; s/ /, /g')

install -d "$stage/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat > "$stage/DEBIAN/control" <<CONTROL
Package: vthost
Version: $version
Architecture: $arch
Maintainer: vthost developers <root@localhost>
Installed-Size: $size
Depends: $depends, login
Section: utils
Priority: optional
Description: four terminals of a Linux machine on a DOS PC's VGA
 vthost shows four terminals on the text pages of a VGA, as a DOS program
 (VTHOST.COM, with its tty service TTYSVC.COM) and on Linux on a model of
 the PC. vthost-bridge carries four sessions of the Linux machine to a DOS
 PC over a serial line or TCP.
CONTROL
out=$build/vthost_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out" > /dev/null
rm -rf "$stage"
echo "$out"
