#!/bin/bash
# vthost --frontend terminal as a user runs it, inside tmux: chosen when
# $DISPLAY names a display that does not answer; the banner and the status
# row, typing, Alt+Tab through ESC TAB, Alt+X through ESC x, the host
# terminal put back (main screen, same stty settings) after a normal end
# and after SIGTERM and every other signal that ends a program, a paste
# that arrives whole, and a terminal that is too small.
set -u
vthost=$1
work=$(mktemp -d /tmp/vthost-tmux-XXXXXX)
socket="vthost-e2e-$$"
tm() { tmux -L "$socket" "$@"; }
failures=0
cleanup() { tm kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

check() {  # check NAME CONDITION-STATUS
    if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
screen() { tm capture-pane -p -t "$1"; }
# wait_for PANE PATTERN: until a line of the pane matches, giving up after
# 60 s (a loaded machine only makes things slower)
wait_for() {
    for _ in $(seq 600); do
        screen "$1" | grep -qE "$2" && return 0
        sleep 0.1
    done
    echo "--- pane $1 while waiting for /$2/:"; screen "$1"
    return 1
}
wait_file() { for _ in $(seq 600); do [ -s "$1" ] && return 0; sleep 0.1; done; return 1; }

mkdir -p "$work/home"
# Each pane records the terminal settings before and after vthost, and its exit status.
# Every pane's $DISPLAY names a display that does not answer (a stale one
# over ssh, say).
run_in_pane() {  # run_in_pane NAME COLUMNS ROWS [OPTIONS]
    cat > "$work/$1.sh" <<SCRIPT
stty -a > "$work/$1.before"
env -u WAYLAND_DISPLAY DISPLAY=:98 HOME="$work/home" SHELL=/bin/sh ENV= PS1='$ ' "$vthost" ${4:---frontend terminal} \
    2> "$work/$1.err"
echo \$? > "$work/$1.status"
stty -a > "$work/$1.after"
sleep 60
SCRIPT
    tm new-session -d -s "$1" -x "$2" -y "$3" "bash $work/$1.sh"
}

# --- a normal run, the front end chosen by vthost: the terminal, as the
# display does not answer
run_in_pane main 100 60 " "
wait_for main "^Launching Linux simulation with 4 virtual terminals\.$"
check "banner shown" $?
wait_for main "^tty1\|.*\|Dos\|eXit"
check "status row with tty1, Dos and eXit" $?
[ "$(screen main | sed -n 51p | cut -c1-5)" = "tty1|" ]
check "status row is row 51" $?
[ "$(tm display -p -t main '#{alternate_on}')" = 1 ]
check "alternate screen while running" $?
wait_for main '^[#$] ?$'
# typed_line TEXT PATTERN NAME: TEXT typed in tty1 as the terminal sends it
# (UTF-8), then Enter; a line of the page must match PATTERN.
typed_line() {
    tm send-keys -t main -l "$1"
    tm send-keys -t main Enter
    wait_for main "$2"
    check "$3" $?
}
typed_line 'echo hel''lo' "^hello$" "echo hello typed through tmux shows hello"
typed_line 'echo a/b' "^a/b$" "a typed / arrives (Shift+7 on this layout)"
typed_line 'echo åÄö | od -An -tx1' "^ e5 c4 f6 0a$" \
    "å, Ä and ö typed in UTF-8 arrive as the keys of this layout send them (Latin-1)"
# What only a dead key makes on this layout: the dead key, then the letter
# (or Space for the accent itself).
typed_line 'echo ~ ^ é ñ | sed "s|^$HOME|H|" | od -An -tx1' "^ 48 20 5e 20 e9 20 f1 0a$" \
    "~, ^, é and ñ typed in UTF-8 arrive: ~ expanded to \$HOME, then ^ and Latin-1 E9 F1"
typed_line "echo '\`ê~Ü' | od -An -tx1" "^ 60 ea 7e dc 0a$" "\`, ê, ~ and Ü arrive as Latin-1 60 EA 7E DC"
tm send-keys -t main Escape Tab
wait_for main "^tty2\|"
check "ESC TAB shows tty2" $?
# Made smaller than the page while it runs: one centred line saying the size
# needed; large enough again: the whole page.
tm resize-window -t main -x 60 -y 20
for _ in $(seq 600); do [ "$(screen main | grep -c .)" = 1 ] && break; sleep 0.1; done
[ "$(screen main | grep -c .)" = 1 ] && [ "$(screen main | sed -n 10p)" = "             vthost needs 80x51 (this is 60x20)" ]
check "a 60x20 terminal shows one centred line of the size needed" $?
tm resize-window -t main -x 100 -y 60
wait_for main "^tty2\|.*\|Dos\|eXit"
[ "$(screen main | sed -n 51p | cut -c1-5)" = "tty2|" ] && [ "$(screen main | sed -n 52,60p | grep -c .)" = 0 ] &&
    screen main | grep -q "^Launching Linux simulation with 4 virtual terminals\.$"
check "back at 100x60: the whole page, status row on row 51" $?
tm send-keys -t main Escape x
wait_file "$work/main.status"
check "ESC x ends the program" $?
[ "$(cat "$work/main.status" 2>/dev/null)" = 0 ]
check "exit status 0" $?
cmp -s "$work/main.before" "$work/main.after"
check "terminal settings restored" $?
[ "$(tm display -p -t main '#{alternate_on}')" = 0 ]
check "alternate screen left" $?
[ ! -s "$work/main.err" ]
check "nothing on standard error (about the display that does not answer, say)" $?
! screen main | grep -q "Launching Linux simulation"
check "ended by Alt+X: the page is not left on the normal screen" $?

# --- a paste of 20000 mixed-case characters reaches cat in tty1 in order
# and complete (nothing is dropped however fast it comes), and ESC Tab
# typed after it still switches
awk 'BEGIN {
    split("The Quick Brown FOX jumps over 42 lazy Dogs: {a} [b] (c) @home #7 $9 %5 &x |y \\z <=> ?!;,.+-*/=_\"", w, " ")
    srand(5); n = 0; line = ""
    while (n < 20000) {
        word = w[1 + int(rand() * length(w))]
        if (length(line) + length(word) + 1 > 63) { print line; n += length(line) + 1; line = "" }
        line = line (line == "" ? "" : " ") word
    }
}' > "$work/paste.txt"
# Each of the four sessions keeps what it reads in a file of its own, named
# after its process (which of them starts first is up to the scheduler);
# what they read together must be the paste, and tty1's page, on display,
# shows its last line echoed.
printf '%s\n' "exec cat > '$work/pasted.'\$\$" > "$work/paste-session.sh"
pasted() { cat "$work"/pasted.* 2>/dev/null; }
run_in_pane paste 100 60 "--frontend terminal --shell 'sh $work/paste-session.sh'"
wait_for paste "^tty1\|"
# Keys typed before the ttys have opened are dropped: paste once all four
# sessions run.
for _ in $(seq 600); do [ "$(ls "$work"/pasted.* 2>/dev/null | wc -l)" -ge 4 ] && break; sleep 0.1; done
[ "$(ls "$work"/pasted.* 2>/dev/null | wc -l)" -ge 4 ]
check "the four sessions of the paste run started" $?
tm load-buffer "$work/paste.txt"
tm paste-buffer -t paste
for _ in $(seq 600); do
    [ "$(pasted | wc -c)" -ge "$(stat -c %s "$work/paste.txt")" ] && break
    sleep 0.1
done
pasted | cmp -s "$work/paste.txt" - && screen paste | grep -qF -- "$(tail -n 1 "$work/paste.txt")"
as_expected=$?
check "a paste of $(stat -c %s "$work/paste.txt") characters reaches tty1 in order and complete ($(pasted | wc -c) arrived)" $as_expected
tm send-keys -t paste Escape Tab
wait_for paste "^tty2\|"
check "ESC Tab after the paste shows tty2" $?
tm send-keys -t paste Escape x
wait_file "$work/paste.status"
check "ESC x after that ends the program" $?

# --- 60,000 characters of mixed case and AltGr (@ { } [ ] \ | $) pasted
# into a reader that takes nothing for three seconds, then reads line by
# line: the key queue holds 65,536 characters, so they all arrive, in order
# (the pseudo-terminal and the input ring hold the rest)
awk 'BEGIN {
    split("The Quick Brown FOX jumps over 42 lazy Dogs: {a} [b] (c) @home #7 $9 %5 &x |y \\z <=> ?!;,.+-*/=_\"", w, " ")
    srand(11); n = 0; line = ""
    while (n < 60000) {
        word = w[1 + int(rand() * length(w))]
        if (length(line) + length(word) + 1 > 63) { print line; n += length(line) + 1; line = "" }
        line = line (line == "" ? "" : " ") word
    }
}' > "$work/paste60.txt"
run_in_pane slow 100 60 "--frontend terminal"
wait_for slow "^tty1\|" > /dev/null
wait_for slow '^[#$] ?$' > /dev/null
tm send-keys -t slow "sleep 3; while IFS= read -r l; do printf '%s\\n' \"\$l\"; done > '$work/pasted60.txt'" Enter
sleep 0.5
tm load-buffer "$work/paste60.txt"
tm paste-buffer -t slow
for _ in $(seq 600); do
    [ "$(stat -c %s "$work/pasted60.txt" 2>/dev/null || echo 0)" -ge "$(stat -c %s "$work/paste60.txt")" ] && break
    sleep 0.1
done
cmp -s "$work/paste60.txt" "$work/pasted60.txt"
as_expected=$?
check "$(wc -c < "$work/paste60.txt") mixed characters into a reader that waits 3 s arrive in order and complete ($(stat -c %s "$work/pasted60.txt" 2>/dev/null) arrived)" $as_expected
tm send-keys -t slow Escape x
wait_file "$work/slow.status"

# --- the shells end the run: their last page stays on the normal screen
# (rows 1..50 without the blank ones at the end, no status row), as on DOS
cat > "$work/ended.sh" <<SCRIPT
env HOME="$work/home" "$vthost" --frontend terminal --shell 'echo last words; printf "line two\\n"'
echo "status \$?"
sleep 60
SCRIPT
tm new-session -d -s ended -x 100 -y 60 "bash $work/ended.sh"
wait_for ended "^status 0$"
screen ended | sed -n 1,8p > "$work/ended.txt"
printf '%s\n' "Launching Linux simulation with 4 virtual terminals." "" "last words" "line two" "" \
    "Simulation ended in tty1 [nread=-1,errno=5]" "status 0" > "$work/ended.expected"
sed 2d "$work/ended.txt" | cmp -s - "$work/ended.expected" && grep -q "^Running on .* MHz CPU" "$work/ended.txt" &&
    ! screen ended | grep -q "tty1|"
check "ended by the shells: their last page left on the normal screen" $?
tm capture-pane -e -p -t ended | head -1 | grep -q "38;2;255;255;85.*Launching Linux simulation"
check "ended by the shells: the page left keeps its colours (the banner in yellow)" $?

# --- Alt+X behind a paste that a tty does not read (it sleeps): quitting
# goes ahead of the keys still queued
# (ten times the paste: more than the queue and the pseudo-terminal hold)
run_in_pane stalled 100 60 "--frontend terminal --shell 'sleep 600'"
wait_for stalled "^tty1\|"
for _ in $(seq 10); do cat "$work/paste.txt"; done > "$work/paste10.txt"
tm load-buffer "$work/paste10.txt"
tm paste-buffer -t stalled
tm send-keys -t stalled Escape x
wait_file "$work/stalled.status"
check "ESC x right behind a paste into a tty that reads nothing ends the program" $?

# --- ended by SIGTERM
run_in_pane term 90 55
wait_for term "^tty1\|"
pane=$(tm display -p -t term '#{pane_pid}')
program=$(ps -o pid= --ppid "$pane" | head -1 | tr -d ' ')
[ -n "$program" ] && kill -TERM "$program"
wait_file "$work/term.status"
check "SIGTERM ends the program" $?
cmp -s "$work/term.before" "$work/term.after"
check "terminal settings restored after SIGTERM" $?
[ "$(tm display -p -t term '#{alternate_on}')" = 0 ]
check "alternate screen left after SIGTERM" $?

# --- every other signal that ends a program, each in a pane of its own at
# once: the shells are hung up, the terminal is put back, status 0
signals="QUIT USR1 USR2 ALRM PIPE VTALRM PROF XCPU XFSZ INT HUP"
for s in $signals; do run_in_pane "sig$s" 90 55 "--frontend terminal --shell 'sleep 600'"; done
for s in $signals; do
    wait_for "sig$s" "^tty1\|" > /dev/null
    pane=$(tm display -p -t "sig$s" '#{pane_pid}')
    program=$(ps -o pid= --ppid "$pane" | head -1 | tr -d ' ')
    ps -o pid= --ppid "$program" | tr -d ' ' > "$work/sig$s.shells"
    kill -"$s" "$program"
done
for s in $signals; do
    wait_file "$work/sig$s.status"
    shells_left=0
    for shell in $(cat "$work/sig$s.shells"); do kill -0 "$shell" 2>/dev/null && shells_left=$((shells_left + 1)); done
    terminal="put back"
    cmp -s "$work/sig$s.before" "$work/sig$s.after" || terminal="settings changed"
    [ "$(tm display -p -t "sig$s" '#{alternate_on}')" = 0 ] || terminal="$terminal, alternate screen on"
    [ "$(cat "$work/sig$s.status" 2>/dev/null)" = 0 ] && [ "$terminal" = "put back" ] && [ "$shells_left" = 0 ] &&
        [ "$(wc -l < "$work/sig$s.shells")" = 4 ]
    as_expected=$?
    check "SIG$s ends it as Alt+X does: status $(cat "$work/sig$s.status" 2>/dev/null), terminal $terminal, $shells_left of $(wc -l < "$work/sig$s.shells") shells left" $as_expected
done

# --- shells that cannot start: each terminal says why and ends, and so does
# the program, with nothing on standard error
cat > "$work/nostart.sh" <<SCRIPT
env HOME="$work/home" SHELL=/nonexistent/shell "$vthost" --frontend terminal 2> "$work/nostart.err"
echo "status \$?" > "$work/nostart.status"
sleep 60
SCRIPT
tm new-session -d -s nostart -x 100 -y 60 "bash $work/nostart.sh"
wait_file "$work/nostart.status" && [ "$(cat "$work/nostart.status")" = "status 0" ] && [ ! -s "$work/nostart.err" ]
check "shells that cannot start: the program ends by itself, status 0, nothing on standard error" $?
screen nostart | grep -q '^vthost: cannot run /nonexistent/shell: No such file or directory$'
check "shells that cannot start: the last page left on the screen says why" $?

# --- the prefix key, pressed as a person presses keys (a pause between
# them): Ctrl+] Tab the next terminal, Ctrl+] p the previous one, Ctrl+]
# twice types it once, Ctrl+] x quits; and BEL in a tty rings the terminal
# the front end runs in (tmux's bell flag)
run_in_pane prefix 100 60 "--frontend terminal"
wait_for prefix "^tty1\|"
wait_for prefix '^[#$] ?$'
[ "$(tm display -p -t prefix '#{window_bell_flag}')" = 0 ]
check "no bell before one rings" $?
tm send-keys -t prefix "printf '\\007'; echo rang" Enter
wait_for prefix "^rang$" > /dev/null
for _ in $(seq 300); do [ "$(tm display -p -t prefix '#{window_bell_flag}')" = 1 ] && break; sleep 0.1; done
[ "$(tm display -p -t prefix '#{window_bell_flag}')" = 1 ]
check "BEL in tty1 reaches the terminal (tmux's bell flag)" $?
tm send-keys -t prefix "od -An -tx1" Enter
sleep 0.3
tm send-keys -t prefix C-]
sleep 0.6
tm send-keys -t prefix C-]
sleep 0.6
tm send-keys -t prefix Enter C-d
wait_for prefix "^ 1d 0a$"
check "Ctrl+] twice types Ctrl+] once" $?
while read -r key shown name; do
    tm send-keys -t prefix C-]
    sleep 0.7
    tm send-keys -t prefix "$key"
    wait_for prefix "^$shown\|"
    check "Ctrl+], a pause, $name: $shown" $?
done <<'CASES'
Tab tty2 Tab
Tab tty3 Tab again
p tty2 p (back)
BTab tty1 Shift+Tab (back)
CASES
tm send-keys -t prefix C-]
sleep 0.7
tm send-keys -t prefix x
wait_file "$work/prefix.status"
[ "$(cat "$work/prefix.status" 2>/dev/null)" = 0 ] && cmp -s "$work/prefix.before" "$work/prefix.after"
check "Ctrl+], a pause, x: the program ends (status 0, terminal put back)" $?

# --- stopped (SIGTSTP, as a job) and continued with fg: the terminal is
# given back while stopped (main screen, the shell's "Stopped" line there),
# and after fg it is taken again (raw, alternate screen, the whole page
# drawn) and typing works as before
tm new-session -d -s job -x 100 -y 60 "env -i PATH=$PATH TERM=screen HOME=$work/home bash --norc --noprofile -i"
sleep 0.3
tm send-keys -t job "PS1='job-shell\$ '; env -u WAYLAND_DISPLAY -u DISPLAY SHELL=/bin/sh ENV= PS1='$ ' $vthost --frontend terminal" Enter
wait_for job "^tty1\|" > /dev/null
wait_for job '^[#$] ?$' > /dev/null
pane_tty=$(tm display -p -t job '#{pane_tty}')
program=$(pgrep -f "^$vthost --frontend terminal" -P "$(tm display -p -t job '#{pane_pid}')" | head -1)
[ -n "$program" ] && kill -TSTP "$program"
wait_for job "Stopped" > /dev/null
[ "$(tm display -p -t job '#{alternate_on}')" = 0 ] && ! screen job | grep -q "^tty1|"
check "stopped: the alternate screen left, the shell's Stopped line on the main screen" $?
tm send-keys -t job "fg" Enter
wait_for job "^tty1\|.*\|Dos\|eXit"
[ "$(tm display -p -t job '#{alternate_on}')" = 1 ] && screen job | grep -q "^Launching Linux simulation with 4 virtual terminals\.$"
check "after fg: the alternate screen and the whole page again" $?
settings=$(stty -F "$pane_tty" -a)
echo "$settings" | grep -q -- "-icanon" && echo "$settings" | grep -q -- "-echo " && echo "$settings" | grep -q -- "-isig"
check "after fg: raw mode again (-icanon -echo -isig)" $?
tm send-keys -t job 'echo after''-fg' Enter
wait_for job "^after-fg$"
check "after fg: typing reaches tty1" $?
tm send-keys -t job Escape x
for _ in $(seq 600); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$program" 2>/dev/null && [ "$(tm display -p -t job '#{alternate_on}')" = 0 ] && ! screen job | grep -q '\^\[x'
check "after fg: Esc x ends the program, not echoed as ^[x" $?

# --- too small
run_in_pane small 80 40
wait_file "$work/small.status"
[ "$(cat "$work/small.status" 2>/dev/null)" = 1 ]
check "too small a terminal: exit status 1" $?
grep -q "needs a terminal of at least 80x51 cells (columns x rows); this one has 80x40" "$work/small.err"
check "too small a terminal: the message says the size needed" $?
cmp -s "$work/small.before" "$work/small.after"
check "too small a terminal: settings untouched" $?

echo "$failures failed"
[ "$failures" -eq 0 ]
