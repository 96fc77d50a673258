#!/bin/bash
# Typing speed of the terminal front end: mixed-case text pasted into the
# tmux pane that runs vthost reaches `cat` in tty1, and how long a host key
# typed after the paste takes.
#   tools/measure/typing-speed.sh [VTHOST] [CHARACTERS] [flood]
# Prints the characters per second from the paste until cat has written
# them all (and whether they arrived in order and complete); how long after
# the paste's last character ESC Tab (Alt+Tab), typed right behind it, shows
# tty2; and the time from ESC x (Alt+X) to the end of the program. With "flood", tty2 prints without end
# meanwhile. The first session to take a lock (tty1, opened first) runs cat,
# the second the flood or a sleep.
set -u
vthost=$(realpath "${1:-build/vthost}")
characters=${2:-20000}
flood=${3:-}
work=$(mktemp -d /tmp/vthost-typing-XXXXXX)
socket="vthost-typing-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work" SHELL=/bin/sh ENV=

# Lines of 63 characters from letters of both cases, digits and the
# punctuation that Shift and AltGr make on this layout.
awk -v total="$characters" 'BEGIN {
    split("The Quick Brown FOX jumps over 42 lazy Dogs: {a} [b] (c) @home #7 $9 %5 &x |y \\z <=> ?!;,.+-*/=_\"", w, " ")
    srand(11); n = 0; line = ""
    while (n < total) {
        word = w[1 + int(rand() * length(w))]
        if (length(line) + length(word) + 1 > 63) { print line; n += length(line) + 1; line = "" }
        line = line (line == "" ? "" : " ") word
    }
}' > "$work/text"
size=$(stat -c %s "$work/text")

if [ "$flood" = flood ]; then second="yes 'flooding tty2 while tty1 is typed into'"; else second="sleep 3600"; fi
session="if mkdir '$work/lock1' 2>/dev/null; then exec cat > '$work/typed'; elif mkdir '$work/lock2' 2>/dev/null; then exec $second; else exec sleep 3600; fi"
printf '%s\n' "$session" > "$work/session.sh"
tm new-session -d -s typing -x 100 -y 60 \
    "'$vthost' --frontend terminal --shell 'sh $work/session.sh' 2> '$work/err'; echo \$? > '$work/status'; sleep 60"
for _ in $(seq 100); do tm capture-pane -p -t typing | grep -q '^tty1|' && [ -d "$work/lock2" ] && break; sleep 0.1; done
sleep 0.5

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
tm load-buffer "$work/text"
start=$(now)
tm paste-buffer -t typing
# Alt+Tab typed right behind the paste.
tm send-keys -t typing Escape Tab
switched=""
for _ in $(seq 12000); do
    [ -z "$switched" ] && tm capture-pane -p -t typing | sed -n 51p | grep -q '^tty2|' && switched=$(now)
    [ "$(stat -c %s "$work/typed" 2>/dev/null || echo 0)" -ge "$size" ] && break
    sleep 0.005
done
typed=$(now)
for _ in $(seq 2000); do
    [ -n "$switched" ] && break
    tm capture-pane -p -t typing | sed -n 51p | grep -q '^tty2|' && switched=$(now)
    sleep 0.005
done
took=$(seconds "$start" "$typed")
if cmp -s "$work/text" "$work/typed"; then whole="in order and complete"; else whole="NOT as pasted ($(stat -c %s "$work/typed") of $size bytes)"; fi
echo "paste of $size characters${flood:+ while tty2 floods}: $took s, $(awk -v n="$size" -v t="$took" 'BEGIN { printf "%.0f", n / t }') characters per second, $whole"
echo "ESC Tab typed right behind the paste: tty2 on display $(seconds "$typed" "$switched") s after the paste's last character arrived"

start=$(now)
tm send-keys -t typing Escape x
for _ in $(seq 2000); do [ -s "$work/status" ] && break; sleep 0.005; done
echo "ESC x after that: the program ended after $(seconds "$start" "$(now)") s (status $(cat "$work/status" 2>/dev/null))"
