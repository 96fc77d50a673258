#!/bin/bash
# Idle CPU of vthost: the share of one core that an idle vthost uses over
# SECONDS (default 10), from utime+stime in /proc/PID/stat. Measures the
# headless front end, the terminal front end inside tmux, and the window on
# Xvfb.
#   tools/measure/idle-cpu.sh [VTHOST] [SECONDS]
set -u
vthost=${1:-build/vthost}
seconds=${2:-10}
work=$(mktemp -d /tmp/vthost-idle-XXXXXX)
socket="vthost-idle-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
ticks=$(getconf CLK_TCK)
export HOME="$work" SHELL=/bin/sh ENV=

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure() {  # measure PID LABEL
    sleep 2  # start-up (clock measurement, four shells) is not idle time
    local before after
    before=$(cpu_ticks "$1")
    sleep "$seconds"
    after=$(cpu_ticks "$1")
    awk -v d=$((after - before)) -v t="$ticks" -v s="$seconds" -v l="$2" \
        'BEGIN { printf "%-34s %6.2f %% of one core (%d ticks of 1/%d s in %d s)\n", l, 100 * d / t / s, d, t, s }'
}

"$vthost" --frontend headless > /dev/null 2> "$work/headless.err" &
program=$!
measure "$program" "idle vthost --frontend headless:"
kill -TERM "$program"
wait "$program"

tmux -L "$socket" new-session -d -x 100 -y 60 "\"$vthost\" --frontend terminal"
sleep 0.5
pane=$(tmux -L "$socket" display -p '#{pane_pid}')
program=$pane
# tmux may start the command through a shell: measure vthost itself.
[ "$(cat /proc/$pane/comm)" = vthost ] || program=$(ps -o pid= --ppid "$pane" | head -1 | tr -d ' ')
measure "$program" "idle vthost --frontend terminal:"
tmux -L "$socket" kill-server

# The window, on a virtual X display (software rendering only, so this is the
# dearest case), when Xvfb is installed.
if command -v Xvfb > /dev/null; then
    Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
    server=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    DISPLAY=":$(cat "$work/display")" "$vthost" --frontend window > /dev/null 2>&1 &
    program=$!
    measure "$program" "idle vthost --frontend window (Xvfb):"
    kill -TERM "$program"
    wait "$program"
    kill "$server"
fi
