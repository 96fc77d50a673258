#!/bin/sh
# Starts DOSBox with the DOS programs of a build mounted as C: and runs
# VTHOST.COM, for a person to try. When VTHOST ends, DOSBox stays at its
# prompt: VTHOST runs it again, EXIT closes DOSBox.
#   run-dosbox.sh [BUILD] [CYCLES]
# The processor is a Pentium (it has the time-stamp counter VTHOST measures
# the clock with) at a fixed speed of CYCLES per millisecond (default 50000).
set -e
build=${1:-build}
cycles=${2:-50000}
program="$build/pc/dos/VTHOST.COM"
[ -f "$program" ] || { echo "no $program: run make dos first" >&2; exit 1; }
folder=$(mktemp -d /tmp/vthost-dosbox-XXXXXX)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/VTHOST.COM"
# The keyboard layouts' table files too, for VTHOST /K:NAME.
for extra in "$build"/ttysvc/TTYSVC.COM "$build"/pc/dos/*.KEY; do
  if [ -f "$extra" ]; then cp "$extra" "$folder/"; fi
done
cat > "$folder/dosbox.conf" <<CONF
[sdl]
usescancodes=true
[dosbox]
machine=svga_s3
[cpu]
core=normal
cputype=pentium_slow
cycles=fixed $cycles
[autoexec]
mount c "$folder"
c:
$( [ -f "$folder/TTYSVC.COM" ] && echo TTYSVC )
VTHOST
CONF
dosbox -conf "$folder/dosbox.conf"
