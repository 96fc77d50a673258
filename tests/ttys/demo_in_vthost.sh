#!/bin/bash
# The demonstration ttys in vthost, headless: the tour's key script (echo,
# help, colors, lines, flood, an unknown command, a switch to tty2 and back,
# exit in all four ttys, which ends the program by itself), and the --tty
# option's refusals.
set -u
vthost=$(realpath "$1")
tour=$(realpath "$2")
work=$(mktemp -d /tmp/vthost-demo-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
check() { if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }

(cd "$work" && timeout 60 "$vthost" --tty demo --frontend headless --keys "$tour" --snapshot end.png 2> tour.err)
status=$?
check "the tour runs to the fourth exit, which ends the program with status 0 (status $status)" $status
cat "$work/tour.err"
last=$(grep -c '' "$tour")
[ "$(identify -format '%wx%h' "$work/end.png" 2>/dev/null)" = 640x408 ] &&
    [ "$(cat "$work/tour.err")" = "vthost: key script $tour, line $last: the terminals ended while it waited" ]
check "its last page written; the program ended by itself during the last line's wait, and says so" $?

expect_failure() {  # NAME EXPECTED-STDERR ARGS...
    local name=$1 expected=$2
    shift 2
    (cd "$work" && timeout 20 "$vthost" "$@" > out.txt 2> err.txt)
    local status=$?
    local said
    said=$(cat "$work/err.txt")
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && [ "$said" = "$expected" ]
    check "$name (status $status: $said)" $?
}
expect_failure "unknown tty service" 'vthost: unknown tty service "serial" (pty or demo)' --tty serial --frontend headless
expect_failure "--shell with the demo ttys" 'vthost: --shell runs in pseudo-terminals, not with --tty demo' \
    --tty demo --shell 'echo x' --frontend headless
"$vthost" --help | grep -q -- "--tty pty|demo"
check "--help names --tty" $?

echo "$failures failed"
[ "$failures" -eq 0 ]
