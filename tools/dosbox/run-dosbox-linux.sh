#!/bin/bash
# Four shells of this machine in DOSBox: vthost-bridge listens on loopback
# with a token file in the build folder, DOSBox's COM1 is a nullmodem to it,
# TTYSVC loads in serial mode with the token, then VTHOST runs. When DOSBox
# closes, the bridge is stopped (and hangs up its sessions).
#   run-dosbox-linux.sh [BUILD] [CYCLES] [PORT]
# PORT: the bridge's loopback port (default: a free one).
set -eu
build=${1:-build}
cycles=${2:-50000}
port=${3:-}
bridge="$build/vthost-bridge"
for file in "$bridge" "$build/pc/dos/VTHOST.COM" "$build/ttysvc/TTYSVC.COM"; do
  [ -f "$file" ] || { echo "no $file: run make dos first" >&2; exit 1; }
done
if [ -z "$port" ]; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
state="$build/dosbox-linux"
mkdir -p "$state"
folder=$(mktemp -d /tmp/vthost-dosbox-linux-XXXXXX)
bridge_pid=
cleanup() {
  [ -n "$bridge_pid" ] && kill -TERM "$bridge_pid" 2>/dev/null && wait "$bridge_pid" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
"$bridge" --listen "127.0.0.1:$port" --token-file "$state/token" 2> >(tee "$state/bridge.log" >&2) &
bridge_pid=$!
for _ in $(seq 100); do
  [ -s "$state/token" ] && grep -q "listening" "$state/bridge.log" 2>/dev/null && break
  kill -0 "$bridge_pid" 2>/dev/null || { echo "vthost-bridge did not start" >&2; exit 1; }
  sleep 0.1
done
token=$(tr -d '[:space:]' < "$state/token")
cp "$build/pc/dos/VTHOST.COM" "$build/ttysvc/TTYSVC.COM" "$folder/"
# The keyboard layouts' table files, for VTHOST /K:NAME.
for keys in "$build"/pc/dos/*.KEY; do
  if [ -f "$keys" ]; then cp "$keys" "$folder/"; fi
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
[serial]
serial1=nullmodem server:127.0.0.1 port:$port transparent:1
[autoexec]
mount c "$folder"
c:
TTYSVC /COM1 /K:$token
VTHOST
CONF
dosbox -conf "$folder/dosbox.conf"
