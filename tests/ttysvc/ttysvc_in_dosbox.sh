#!/bin/bash
# TTYSVC.COM in DOSBox: the usage; a load, a second load refused; the tty
# protocol through TTYPROBE.COM (its own ok/FAILED lines) and the timing of
# its flood (TTYSVC /T); an unload that
# puts INT 21h and INT 2Fh back as they were, a second one refused; and the
# unloads refused while a tty is open and while a later program's hook is
# on top.
#   ttysvc_in_dosbox.sh TTYSVC.COM TTYPROBE.COM
set -u
ttysvc=$1
probe=$2
work=$(mktemp -d /tmp/ttysvc-dosbox-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$ttysvc" "$work/c/TTYSVC.COM"
cp "$probe" "$work/c/TTYPROBE.COM"
failures=0
# check NAME STATUS; the callers take $? into a variable first, as a
# command substitution in NAME would replace it.
check() { if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }

cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=pentium_slow
cycles=fixed 3000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[serial]
serial1=dummy
serial2=disabled
[autoexec]
mount c $work/c
c:
TTYPROBE /V > V0.TXT
MEM > MEM0.TXT
TTYPROBE /N > NOSVC.TXT
TTYSVC /? > USAGE.TXT
TTYSVC > LOAD1.TXT
TTYSVC > LOAD2.TXT
TTYSVC /T > NOFLOOD.TXT
TTYPROBE > PROBE.TXT
TTYSVC /T > TIMING.TXT
TTYSVC /U > UNLOAD1.TXT
TTYPROBE /V > V1.TXT
MEM > MEM1.TXT
TTYSVC /U > UNLOAD2.TXT
TTYSVC /COM2 > NOPORT.TXT
TTYPROBE /V > V2.TXT
TTYSVC /COM1 > NOBRIDGE.TXT
TTYPROBE /V > V3.TXT
TTYPROBE /F > NOOPEN.TXT
TTYSVC /U > UNLOAD5.TXT
TTYPROBE /V > V4.TXT
TTYSVC > LOAD3.TXT
TTYPROBE /O > OPEN.TXT
TTYSVC /U > UNLOAD3.TXT
TTYPROBE /H > HOOK.TXT
TTYSVC /U > UNLOAD4.TXT
exit
CONF
# No window is needed: SDL's dummy video driver, and a HOME of its own for
# DOSBox's settings.
(cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 120 dosbox -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1); status=$?
check "DOSBox ran the session to its end" $status

text() { tr -d '\r' < "$work/c/$1" 2>/dev/null; }
grep -q "TTYSVC /U   unloads it" <(text USAGE.TXT) && grep -q "AH=E3h" <(text USAGE.TXT); status=$?
check "TTYSVC /? prints the usage" $status
[[ "$(text LOAD1.TXT)" =~ ^TTYSVC\ loaded:.*\ ([0-9]+)\ bytes\ resident\.$ ]]; status=$?
check "the first load stays resident ($(text LOAD1.TXT))" $status
[ "$(text LOAD2.TXT)" = "TTYSVC is already loaded." ]; status=$?
check "a second load says it is already loaded" $status
[ "$(text NOSVC.TXT | head -1)" = "ok: no tty service answers the installation check" ]; status=$?
check "before the load, nothing answers the installation check" $status
text PROBE.TXT | sed 's/^/    /'
grep -qx "[1-9][0-9]* passed, 0 failed" <(text PROBE.TXT); status=$?
check "the tty protocol, as the probe saw it" $status
[ "$(text NOFLOOD.TXT)" = "No flood has been read to its end yet." ]; status=$?
check "TTYSVC /T before any flood says there is none" $status
# The probe's flood: 12 bytes of echo, 1 MiB of lines, reset and prompt; all
# but its first read of 4096 bytes.
[[ "$(text TIMING.TXT)" =~ ^flood:\ 1044502\ bytes\ after\ the\ first\ read,\ in\ [0-9]+\ ticks$ ]]; status=$?
check "TTYSVC /T times the probe's flood ($(text TIMING.TXT))" $status
[ "$(text UNLOAD1.TXT)" = "TTYSVC unloaded." ]; status=$?
check "TTYSVC /U unloads it" $status
[ -s "$work/c/V0.TXT" ] && [ "$(text V0.TXT)" = "$(text V1.TXT)" ]; status=$?
check "INT 21h and INT 2Fh are what they were before the load ($(text V1.TXT))" $status
grep -q "free" <(text MEM0.TXT) && [ "$(text MEM0.TXT)" = "$(text MEM1.TXT)" ]; status=$?
check "the memory it held is free again: $(text MEM1.TXT | grep -m1 -i conventional)" $status
[ "$(text UNLOAD2.TXT)" = "TTYSVC is not loaded." ]; status=$?
check "a second TTYSVC /U says it is not loaded" $status
# Serial mode: no UART at COM2 (nothing loaded, nothing hooked); a UART at
# COM1 with no bridge behind it (loaded, saying so, its IRQ 4 vector set
# and unmasked; an open fails; /U puts the vector and the mask back).
[ "$(text NOPORT.TXT)" = "TTYSVC: no serial port answers at COM2; nothing was loaded." ] &&
    [ "$(text V2.TXT)" = "$(text V0.TXT)" ]; status=$?
check "TTYSVC /COM2 without a UART loads nothing and leaves the vectors ($(text NOPORT.TXT))" $status
grep -q "^TTYSVC loaded: four ttys over COM1 at 115200 baud" <(text NOBRIDGE.TXT) &&
    grep -qx "No bridge answered yet: the ttys open once one does." <(text NOBRIDGE.TXT); status=$?
check "TTYSVC /COM1 with nothing on the line says no bridge answered ($(text NOBRIDGE.TXT | tail -1))" $status
v0=($(text V0.TXT)) v3=($(text V3.TXT))
[ "${v3[9]}" != "${v0[9]}" ] && [ $((16#${v3[12]} & 16#10)) -eq 0 ] && [ $((16#${v0[12]} & 16#10)) -ne 0 ]; status=$?
check "serial mode sets IRQ 4's vector and unmasks it ($(text V3.TXT))" $status
grep -qx "ok: an open fails cleanly with a negative handle" <(text NOOPEN.TXT); status=$?
check "without a bridge an open fails with a negative handle" $status
[ "$(text UNLOAD5.TXT)" = "TTYSVC unloaded." ] && [ "$(text V4.TXT)" = "$(text V0.TXT)" ]; status=$?
check "TTYSVC /U in serial mode puts the IRQ vector and the PIC mask back ($(text V4.TXT))" $status
grep -q "^ok: a tty opened" <(text OPEN.TXT) &&
    [ "$(text UNLOAD3.TXT)" = "TTYSVC cannot be unloaded while its ttys are open: end VTHOST first." ]; status=$?
check "no unload while a tty is open ($(text UNLOAD3.TXT))" $status
grep -q "INT 2Fh hooked" <(text HOOK.TXT) && grep -q "^TTYSVC cannot be unloaded: a program loaded after it has hooked" <(text UNLOAD4.TXT); status=$?
check "no unload under a later program's hook ($(text UNLOAD4.TXT | head -1))" $status

echo "$failures failed"
[ "$failures" -eq 0 ]
