#!/bin/bash
# vthost --frontend headless with key scripts: the DOS shell escape and the
# way back, a run whose four shells end by themselves, PNG snapshots, and
# the program's own failures (bad options, bad key scripts, a wait-for that
# times out), each with one line on standard error and a nonzero status.
set -u
vthost=$1
work=$(mktemp -d /tmp/vthost-headless-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
check() { if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }
export HOME="$work" SHELL=/bin/sh ENV=
unset COMSPEC

# --- the DOS shell escape: Alt+D, a command in the child, EXIT, and back
cat > "$work/escape.keys" <<'KEYS'
wait-for #
key alt+d
wait-for Launching DOS Shell. Type EXIT to return to Linux.
wait-for DOS
type echo dos$((40+2)) a/b\n
wait-for dos42 a/b
snapshot escape-during.png
type exit\n
wait-for tty1
# Alt+D also sent ESC d to tty1's shell: Ctrl+U clears that line first.
key ctrl+u
type echo back$((2+3))\n
wait-for back5
KEYS
(cd "$work" && timeout 60 "$vthost" --keys escape.keys --snapshot escape-after.png 2> escape.err)
check "Alt+D runs the shell, typing reaches it on this layout, EXIT comes back" $?
[ "$(identify -format '%wx%h' "$work/escape-during.png" 2>/dev/null)" = 640x408 ]
check "snapshot during the shell escape: 640x408" $?
[ "$(identify -format '%wx%h' "$work/escape-after.png" 2>/dev/null)" = 640x408 ]
check "snapshot at exit: 640x408 (status row included)" $?

# --- SIGTERM while the DOS shell runs: the child is hung up and the program ends
printf 'wait-for #\nkey alt+d\nwait-for Launching DOS Shell\nwait 300s\n' > "$work/sigterm.keys"
(cd "$work" && exec timeout 60 "$vthost" --keys sigterm.keys 2> sigterm.err) &
runner=$!
for _ in $(seq 50); do pgrep -P "$runner" > /dev/null && break; sleep 0.1; done
sleep 1.5
program=$(pgrep -P "$runner" | head -1)
[ -n "$program" ] && kill -TERM "$program"
wait "$runner"
check "SIGTERM during the shell escape ends the program with status 0 (before the key script, which waits 300 s, and the 60 s limit)" $?

# --- four sessions that end by themselves end the program, status 0
(cd "$work" && timeout 60 "$vthost" --frontend headless --shell 'echo bye' --snapshot ended.png 2> ended.err)
check "four ended sessions end the program with status 0" $?
[ -s "$work/ended.png" ] && [ ! -s "$work/ended.err" ]
check "its picture written, nothing on standard error" $?

# --- failures of the program itself
expect_failure() {  # NAME EXPECTED-STDERR ARGS...
    local name=$1 expected=$2
    shift 2
    (cd "$work" && timeout 60 "$vthost" "$@" > out.txt 2> err.txt)
    local status=$?
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && [ "$(cat "$work/err.txt")" = "$expected" ]
    check "$name (status $status: $(cat "$work/err.txt"))" $?
}
expect_failure "unknown option" 'vthost: unknown option "--colour" (see vthost --help)' --colour
expect_failure "unknown front end" 'vthost: unknown front end "tv" (window, terminal or headless)' --frontend tv
expect_failure "unreadable key script" "vthost: cannot read $work/missing.keys: No such file or directory" --keys "$work/missing.keys"
printf 'type ok\nkey alt+hyper\n' > "$work/bad.keys"
expect_failure "key script with a bad line" "vthost: $work/bad.keys, line 2: unknown key \"hyper\"" --keys "$work/bad.keys"
printf 'wait-for never-shown-text\n' > "$work/timeout.keys"
expect_failure "wait-for that times out" "vthost: key script $work/timeout.keys, line 1: \"never-shown-text\" did not appear within 10 s" --keys "$work/timeout.keys"
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$vthost" --frontend window > /dev/null 2> err.txt)
[ $? -ne 0 ] && [ "$(cat "$work/err.txt")" = 'vthost: cannot open a window: no display ($DISPLAY and $WAYLAND_DISPLAY are not set)' ]
check "no display for the window ($(cat "$work/err.txt"))" $?

"$vthost" --version > "$work/version.txt"
[ $? -eq 0 ] && grep -qE '^vthost [0-9]+\.[0-9]+\.[0-9]+$' "$work/version.txt"
check "--version" $?
"$vthost" --help > "$work/help.txt"
[ $? -eq 0 ] && grep -q -- "--frontend window|terminal|headless" "$work/help.txt" && grep -q -- "--snapshot" "$work/help.txt"
check "--help" $?

echo "$failures failed"
[ "$failures" -eq 0 ]
