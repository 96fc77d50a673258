#!/bin/bash
# TTYSVC.COM in DOSBox: the whole usage; every message in whole lines of
# at most 79 columns; a load that keeps no more than the demonstration
# ttys need, a second load refused; the tty protocol through TTYPROBE.COM
# (its own ok/FAILED lines) and the timing of its flood (TTYSVC /T); an
# unload that puts INT 21h and INT 2Fh back as they were, a second one
# refused; serial mode's rates and ports; and the unloads refused while a
# tty is open and while a later program's hook is on top.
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
MEM > MEMD.TXT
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
TTYSVC /COM1 1 > RATE1.TXT
TTYSVC /COM1 110 > RATE110.TXT
TTYPROBE /V > V5.TXT
TTYSVC /COM1 38400 > NOBRIDGE.TXT
MEM > MEMS.TXT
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
# TTYSVC's messages: whole lines (CR LF after each, nothing else below a
# space), none wider than 79 columns, so that DOS's cursor never wraps by
# itself on an 80-column screen.
messages=(USAGE LOAD1 LOAD2 NOFLOOD TIMING UNLOAD1 UNLOAD2 NOPORT RATE1 RATE110 NOBRIDGE UNLOAD5 LOAD3 UNLOAD3 UNLOAD4)
bad_lines=$(cd "$work/c" && python3 - "${messages[@]/%/.TXT}" <<'PY'
import sys
for name in sys.argv[1:]:
    try:
        data = open(name, 'rb').read()
    except OSError:
        print(f"{name}: missing"); continue
    if not data.endswith(b"\r\n"):
        print(f"{name}: no line end at the end")
    for line in data.split(b"\r\n")[:-1]:
        if len(line) > 79 or any(b < 32 for b in line):
            print(f"{name}: {line!r}")
PY
)
[ -z "$bad_lines" ]; status=$?
check "every message is in whole lines of at most 79 columns${bad_lines:+: $bad_lines}" $status
# The usage, all of it: the sizes the loads state, and each option to its
# last line.
usage=$(text USAGE.TXT)
demo_bytes=$(sed -n 's/^TTYSVC loaded: four demonstration ttys .* \([0-9]*\) bytes resident\.$/\1/p' <(text LOAD1.TXT))
serial_bytes=$(sed -n 's/^TTYSVC loaded: four ttys over COM1 .* \([0-9]*\) bytes resident\.$/\1/p' <(text NOBRIDGE.TXT))
[[ $usage == "TTYSVC: the tty service for VTHOST."*"INT 2Fh AH=E3h tells that the service is loaded."* ]] &&
    grep -qx "  TTYSVC      loads the service, resident in $demo_bytes bytes" <<<"$usage" &&
    grep -q "^  TTYSVC /COM1 \[BAUD\] \[/K:TOKEN\]" <<<"$usage" &&
    grep -qx " *resident in $serial_bytes bytes: the four ttys are shells of a Linux" <<<"$usage" &&
    grep -q "^  TTYSVC /U   unloads it" <<<"$usage" && grep -q "^  TTYSVC /T   tells how fast" <<<"$usage" &&
    [ "$(tail -1 <<<"$usage")" = "  TTYSVC /?   shows this text" ]; status=$?
check "TTYSVC /? prints the whole usage, with the sizes the loads state ($demo_bytes, $serial_bytes)" $status
[ -n "$demo_bytes" ] && [ "$demo_bytes" -le 14336 ]; status=$?
check "the first load stays resident in at most 14 KiB ($(text LOAD1.TXT))" $status
# MEM counts in KiB: the demonstration mode's load takes its 14 KiB at most
# (with its memory block's header), the serial mode more than twice that.
free_kib() { sed -n 's/^ *\([0-9]*\) Kb free conventional memory$/\1/p' <(text "$1") | head -1; }
kib0=$(free_kib MEM0.TXT) kib_demo=$(free_kib MEMD.TXT) kib_serial=$(free_kib MEMS.TXT)
[ -n "$kib0" ] && [ -n "$kib_demo" ] && [ $((kib0 - kib_demo)) -le 14 ] && [ $((kib0 - kib_demo)) -ge 13 ] &&
    [ $((kib0 - kib_serial)) -ge 37 ]; status=$?
check "MEM sees the demonstration mode take $((kib0 - kib_demo)) KiB and the serial mode $((kib0 - kib_serial)) KiB" $status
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
# A rate that is not 115200 divided by a whole number of at least 1, or
# below 50, loads nothing and says which rates are taken.
grep -q "^TTYSVC: 1 is no baud rate here: the rate is 115200 divided by a whole" <(text RATE1.TXT) &&
    grep -q "^TTYSVC: 110 is no baud rate here" <(text RATE110.TXT) && grep -q "at least 50" <(text RATE110.TXT) &&
    [ "$(text V5.TXT)" = "$(text V0.TXT)" ]; status=$?
check "TTYSVC /COM1 1 and /COM1 110 load nothing and say which rates are taken ($(text RATE1.TXT | tr '\n' ' '))" $status
grep -q "^TTYSVC loaded: four ttys over COM1 at 38400 baud" <(text NOBRIDGE.TXT) &&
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
