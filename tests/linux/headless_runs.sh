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
# A line far longer than the BIOS key buffer's 15 keys, typed at once.
type A=Pasted; B=Line; echo $A$B sum$((1+2+3+4+5+6+7+8+9+10+11+12+13+14+15+16+17+18+19+20+21+22+23+24+25+26+27+28+29+30+31+32+33+34+35+36+37+38+39+40))\n
wait-for PastedLine sum820
snapshot escape-during.png
type exit\n
wait-for tty1
type echo back$((2+3))\n
wait-for back5
KEYS
(cd "$work" && timeout 60 "$vthost" --keys escape.keys --snapshot escape-after.png 2> escape.err)
check "Alt+D runs the shell, typing reaches it on this layout (a line of 140 keys whole), EXIT comes back" $?
[ "$(identify -format '%wx%h' "$work/escape-during.png" 2>/dev/null)" = 640x408 ]
check "snapshot during the shell escape: 640x408" $?
[ "$(identify -format '%wx%h' "$work/escape-after.png" 2>/dev/null)" = 640x408 ]
check "snapshot at exit: 640x408 (status row included)" $?

# --- Alt+D without an interpreter that runs: the status row says so, the
# terminals go on (COMSPEC naming nothing, a file that is no program, and
# neither COMSPEC nor SHELL set)
printf 'just text\n' > "$work/notes.txt"
for comspec in /nonexistent/command "$work/notes.txt" ""; do
    if [ -n "$comspec" ]; then
        message="No DOS shell: cannot run COMSPEC=$comspec"
        environment=(env COMSPEC="$comspec")
    else
        message="No DOS shell: COMSPEC, which names it, is not set."
        environment=(env -u COMSPEC -u SHELL)
    fi
    printf 'wait-for #\nkey alt+d\nwait-for %s\ntype echo still$((1+1))\\n\nwait-for still2\n' \
        "${message:0:65}" > "$work/nocomspec.keys"
    (cd "$work" && timeout 60 "${environment[@]}" "$vthost" --keys nocomspec.keys 2> nocomspec.err)
    status=$?
    check "Alt+D with ${comspec:-neither COMSPEC nor SHELL}: the status row says so, the terminals go on ($(head -c 200 "$work/nocomspec.err"))" $status
done

# --- --keymap us: the key right of the full stop (35h) types a slash, and
# the typed text finds its keys on that layout
printf 'wait-for #\ntype echo a\nkey minus\ntype b | tr ab cd\\n\nwait-for c/d\n' > "$work/us.keys"
(cd "$work" && timeout 60 "$vthost" --keymap us --keys us.keys 2> us.err)
status=$?
check "--keymap us: key 35h types / ($(head -c 200 "$work/us.err"))" $status

# --- key scripts are UTF-8: typed characters become the keys that make them,
# waited-for ones are found as the display shows them
printf 'wait-for #\ntype echo åÄö | od -An -tx1\\n\nwait-for e5 c4 f6 0a\nwait-for echo åÄö |\n' > "$work/utf8.keys"
(cd "$work" && timeout 60 "$vthost" --keys utf8.keys 2> utf8.err)
check "type åÄö types those keys (the tty gets Latin-1 E5 C4 F6), wait-for åÄö finds them on the page" $?

# --- what only dead keys make: a dead key, then the letter or Space
printf '%s\n' 'wait-for #' "type echo '~^\`é ñÜ' | od -An -tx1\\n" 'wait-for 7e 5e 60 e9 20 f1 dc 0a' > "$work/dead.keys"
(cd "$work" && timeout 60 "$vthost" --keys dead.keys 2> dead.err)
status=$?
check "type ~^\`é ñÜ: the tty gets 7E 5E 60 E9 20 F1 DC ($(head -c 200 "$work/dead.err"))" $status

# --- the README's example, as it stands there
readme=$(dirname "$0")/../../README.md
awk '/^Example — run a command in tty2/ { found = 1; next } found && /^```$/ { if (inside) exit; inside = 1; next }
     inside { print }' "$readme" > "$work/readme.keys"
(cd "$work" && timeout 60 "$vthost" --keys readme.keys 2> readme.err)
[ $? -eq 0 ] && grep -q "^key alt+tab$" "$work/readme.keys" && [ "$(identify -format '%wx%h' "$work/tty2.png" 2>/dev/null)" = 640x408 ]
as_expected=$?
check "the README's example runs ($(grep -c . "$work/readme.keys") lines; $(head -c 200 "$work/readme.err"))" $as_expected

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

# --- colours after the DOS shell: brown (text colour 6) is the slot's own
# before Alt+D and the adapter's after it, as every other colour
cat > "$work/colours.keys" <<'KEYS'
wait-for #
type printf '\\033[43m\\033[2J'\n
wait 500ms
snapshot colours-before.png
key alt+d
wait-for Launching DOS Shell.
type exit\n
wait-for tty1
snapshot colours-after.png
KEYS
(cd "$work" && timeout 60 "$vthost" --keys colours.keys 2> colours.err)
pixel() { convert "$work/$1" -format '%[pixel:p{600,370}]' info: 2>/dev/null; }
before=$(pixel colours-before.png) after=$(pixel colours-after.png)
[ "$before" = "srgb(149,101,0)" ] && [ "$after" = "srgb(170,85,0)" ]
check "brown background before and after the DOS shell ($before, then $after)" $?

# --- four sessions that end by themselves end the program, status 0
(cd "$work" && timeout 60 "$vthost" --frontend headless --shell 'echo bye' --snapshot ended.png 2> ended.err)
check "four ended sessions end the program with status 0" $?
[ -s "$work/ended.png" ] && [ ! -s "$work/ended.err" ]
check "its picture written, nothing on standard error" $?

# --- a shell that cannot run: its terminal says why and ends, so the program ends
(cd "$work" && SHELL=/nonexistent/sh timeout 60 "$vthost" --frontend headless 2> noshell.err) && [ ! -s "$work/noshell.err" ]
check "four shells that cannot run end the program with status 0, nothing on standard error" $?

# --- failures of the program itself
expect_failure() {  # NAME EXPECTED-STDERR ARGS...
    local name=$1 expected=$2
    shift 2
    (cd "$work" && timeout 60 "$vthost" "$@" > out.txt 2> err.txt)
    local status=$?
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && [ "$(cat "$work/err.txt")" = "$expected" ]
    local as_expected=$?  # taken before the message's $(...) sets $? anew
    check "$name (status $status: $(cat "$work/err.txt"))" $as_expected
}
expect_failure "unknown option" 'vthost: unknown option "--colour" (see vthost --help)' --colour
expect_failure "unknown keymap" 'vthost: --keymap: "xx" is no keymap (the keymaps are: se fi us uk de fr dk no es it)' --keymap xx
expect_failure "unknown front end" 'vthost: unknown front end "tv" (window, terminal or headless)' --frontend tv
expect_failure "unreadable key script" "vthost: cannot read $work/missing.keys: No such file or directory" --keys "$work/missing.keys"
printf 'type ok\nkey alt+hyper\n' > "$work/bad.keys"
expect_failure "key script with a bad line" "vthost: $work/bad.keys, line 2: unknown key \"hyper\"" --keys "$work/bad.keys"
printf 'wait-for never-shown-text\n' > "$work/timeout.keys"
expect_failure "wait-for that times out" "vthost: key script $work/timeout.keys, line 1: \"never-shown-text\" did not appear within 10 s" --keys "$work/timeout.keys"
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$vthost" --frontend window > /dev/null 2> err.txt)
[ $? -ne 0 ] && [ "$(cat "$work/err.txt")" = 'vthost: cannot open a window: no display ($DISPLAY and $WAYLAND_DISPLAY are not set)' ]
as_expected=$?
check "no display for the window ($(cat "$work/err.txt"))" $as_expected

# --- refused before anything starts: one line, status 1, no session run
# (each would run `touch started` in its terminals, or sleep for 30 s)
refused() {  # NAME EXPECTED-STDERR ARGS...
    local name=$1 expected=$2
    shift 2
    rm -f "$work/started"
    (cd "$work" && timeout 10 "$@" > out.txt 2> err.txt)
    local status=$?
    [ "$status" -eq 1 ] && [ "$(cat "$work/err.txt")" = "$expected" ] && [ ! -e "$work/started" ]
    local as_expected=$?
    check "$name (status $status: $(head -c 300 "$work/err.txt"))" $as_expected
}
start="touch $work/started; sleep 30"
refused "a key script that is a device" "vthost: /dev/zero is not a regular file" \
    "$vthost" --shell "$start" --keys /dev/zero
refused "a key script that is a folder" "vthost: $work is not a regular file" "$vthost" --shell "$start" --keys "$work"
refused "an empty key script name" "vthost: --keys needs a file name" "$vthost" --shell "$start" --keys=
truncate -s 65M "$work/huge.keys"
refused "a key script above 64 MiB" "vthost: $work/huge.keys is larger than 64 MiB" \
    "$vthost" --shell "$start" --keys "$work/huge.keys"
printf 'type ok\n\033]0;title\007\033[2J%02000d\n' 0 > "$work/escapes.keys"
refused "a bad line quoted short, its escape sequences escaped" \
    "vthost: $work/escapes.keys, line 2: unknown command \"\\x1B]0;title\\x07\\x1B[2J$(printf '%046d' 0)...\"" \
    "$vthost" --shell "$start" --keys "$work/escapes.keys"
printf 'wait 1e300\n' > "$work/forever.keys"
refused "a wait above an hour" "vthost: $work/forever.keys, line 1: \"1e300\" is longer than an hour" \
    "$vthost" --shell "$start" --keys "$work/forever.keys"
refused "a snapshot into a missing folder" \
    "vthost: cannot write $work/missing/page.png: No such file or directory" \
    "$vthost" --frontend headless --shell "$start" --snapshot "$work/missing/page.png"
refused "a snapshot into a folder that takes no files" "vthost: cannot write /sys/vthost-page.png: Permission denied" \
    "$vthost" --frontend headless --shell "$start" --snapshot /sys/vthost-page.png
# Output files: no FIFO (which would block the end for good), device or
# folder, and none that is an input or another output.
mkfifo "$work/pipe.png"
printf 'snapshot d.bin\n' > "$work/k2.keys"
printf 'wait 1ms\n' > "$work/k.keys"
printf 'wait 1ms\n\nsnapshot pipe.png\n' > "$work/fifo-line.keys"
printf 'snapshot own.keys\n' > "$work/own.keys"
printf 'snapshot twice.png\nwait 1ms\nsnapshot ./twice.png\n' > "$work/twice.keys"
while IFS='|' read -r name expected arguments; do
    # shellcheck disable=SC2086
    refused "$name" "$expected" "$vthost" --frontend headless --shell "$start" $arguments
done <<CASES
a snapshot file that is a folder|vthost: cannot write $work: it is a folder, not a regular file|--snapshot $work
a snapshot file that is a FIFO|vthost: cannot write pipe.png: it is a FIFO, not a regular file|--snapshot pipe.png
a page dump that is a FIFO|vthost: cannot write pipe.png: it is a FIFO, not a regular file|--dump-pages pipe.png
a snapshot file that is a device|vthost: cannot write /dev/full: it is a device, not a regular file|--snapshot /dev/full
a page dump into a folder that takes no files|vthost: cannot write /sys/pages.bin: Permission denied|--dump-pages /sys/pages.bin
a snapshot over the key script|vthost: cannot write k.keys: it is also the key script|--keys k.keys --snapshot k.keys
a page dump over the snapshot|vthost: cannot write ./x: it is also the --snapshot file|--snapshot x --dump-pages ./x
a script's snapshot that is a FIFO|vthost: fifo-line.keys, line 3: cannot write pipe.png: it is a FIFO, not a regular file|--keys fifo-line.keys
a script's snapshot over the script|vthost: own.keys, line 1: cannot write own.keys: it is also the key script|--keys own.keys
a script's snapshot over its own earlier one|vthost: twice.keys, line 3: cannot write ./twice.png: it is also line 1's snapshot|--keys twice.keys
a script's snapshot over the page dump|vthost: k2.keys, line 1: cannot write d.bin: it is also the --dump-pages file|--keys k2.keys --dump-pages d.bin
CASES
[ ! -e "$work/x" ] && [ -p "$work/pipe.png" ]
check "the refused outputs left as they were (no x made, the FIFO still one)" $?

# A write that fails at the end (here: beyond the file size limit) is
# reported with status 1, by --snapshot, --dump-pages and a script's snapshot
printf 'wait 1ms\nsnapshot big-line.png\n' > "$work/big.keys"
while IFS='|' read -r name expected arguments; do
    # shellcheck disable=SC2086
    (cd "$work" && ulimit -f 4 && timeout 60 "$vthost" --shell 'exec sleep 30' $arguments > out.txt 2> err.txt)
    status=$?
    [ "$status" = 1 ] && [ "$(cat "$work/err.txt")" = "$expected" ]
    as_expected=$?
    check "$name (status $status: $(head -c 300 "$work/err.txt"))" $as_expected
done <<CASES
a snapshot that cannot be written whole|vthost: cannot write big.png: File too large|--keys k.keys --snapshot big.png
a page dump that cannot be written whole|vthost: cannot write big.bin: File too large|--keys k.keys --dump-pages big.bin
a script's snapshot that cannot be written whole|vthost: key script big.keys, line 2: cannot write big-line.png: File too large|--keys big.keys
CASES
[ ! -e "$work/big.png" ] && [ ! -e "$work/big.bin" ] && [ ! -e "$work/big-line.png" ]
check "no output cut short is left behind" $?
refused "a window on a display that does not answer" \
    'vthost: cannot open a window: the X display ":98" cannot be reached' \
    env -u WAYLAND_DISPLAY DISPLAY=:98 "$vthost" --frontend window --shell "$start"

# Key script lines refused when the script is read, each with its line
printf 'wait 1ms\nkey a+b\n' > "$work/plus.keys"
printf 'raw 1e 9e e0\n' > "$work/e0.keys"
printf 'raw e1 1d\nwait 1ms\nkey a\n' > "$work/e1.keys"
printf 'wait 1ms\ntype a\0b\n' > "$work/nul.keys"
printf 'type a\001b\n' > "$work/control.keys"
printf 'wait 1ms\ntype caf\xc3\xa9\n' > "$work/us-acute.keys"
refused "--keymap us: no dead key, so a type line with é is refused" \
    "vthost: $work/us-acute.keys, line 2: no key types 'é'" \
    "$vthost" --keymap us --shell "$start" --keys "$work/us-acute.keys"
refused "a key that is no modifier before a +" \
    "vthost: $work/plus.keys, line 2: only shift, ctrl, alt and altgr (and their left and right keys) may stand before a + in \"a+b\"" \
    "$vthost" --shell "$start" --keys "$work/plus.keys"
for name in e0 e1; do
    refused "raw bytes that leave a scan code unfinished ($name)" \
        "vthost: $work/$name.keys, line 1: raw ends inside a scan code (E0h and E1h need the bytes after them on a raw line)" \
        "$vthost" --shell "$start" --keys "$work/$name.keys"
done
refused "a NUL in a type line" \
    "vthost: $work/nul.keys, line 2: the text holds the control character \\x00 (Enter, Tab and Esc are \\n, \\t and \\e; other keys need a key line)" \
    "$vthost" --shell "$start" --keys "$work/nul.keys"
refused "a control character in a type line" \
    "vthost: $work/control.keys, line 1: the text holds the control character \\x01 (Enter, Tab and Esc are \\n, \\t and \\e; other keys need a key line)" \
    "$vthost" --shell "$start" --keys "$work/control.keys"
printf '\357\273\277wait 1ms\nraw e0 48 e0 c8\n' > "$work/bom.keys"
(cd "$work" && timeout 60 "$vthost" --shell 'exec sleep 30' --keys bom.keys > out.txt 2> err.txt)
status=$?
[ "$status" = 0 ] && [ ! -s "$work/err.txt" ]
as_expected=$?
check "a byte-order mark before the first line is skipped (status $status: $(head -c 200 "$work/err.txt"))" $as_expected

# A script that ends in the DOS shell: the closing Alt+X ends the shell too
printf 'wait-for #\nkey alt+d\nwait-for Launching DOS Shell\n' > "$work/in-dos.keys"
(cd "$work" && timeout 30 "$vthost" --keys in-dos.keys > out.txt 2> err.txt)
status=$?
[ "$status" = 0 ] && [ ! -s "$work/err.txt" ]
as_expected=$?
check "a script that ends in the DOS shell ends the program (status $status: $(head -c 200 "$work/err.txt"))" $as_expected

# Scripts cut short by the shells' end (each shell ends after a second):
# the line it stopped at is named; status 1 when a wait-for or a snapshot
# was left undone
while IFS='|' read -r name want_status expected steps; do
    printf "$steps" > "$work/cut.keys"
    (cd "$work" && timeout 60 "$vthost" --shell 'sleep 1' --keys cut.keys > out.txt 2> err.txt)
    status=$?
    [ "$status" = "$want_status" ] && [ "$(cat "$work/err.txt")" = "vthost: key script cut.keys, $expected" ]
    as_expected=$?
    check "$name (status $status: $(head -c 300 "$work/err.txt"))" $as_expected
done <<'CASES'
cut short in a wait-for|1|line 2: the terminals ended before "never" appeared|wait 100ms\nwait-for never\n
cut short with a snapshot left|1|line 1: the terminals ended while it waited, and line 3's snapshot was not done|wait 5s\ntype echo\\n\nsnapshot never.png\n
cut short with keys left|0|line 1: the terminals ended while it waited|wait 5s\ntype echo\\n\nkey enter\n
CASES

"$vthost" --version > "$work/version.txt"
[ $? -eq 0 ] && grep -qE '^vthost [0-9]+\.[0-9]+\.[0-9]+$' "$work/version.txt"
check "--version" $?
"$vthost" --help > "$work/help.txt"
[ $? -eq 0 ] && grep -q -- "--frontend window|terminal|headless" "$work/help.txt" && grep -q -- "--snapshot" "$work/help.txt" &&
    grep -q "^  Esc Tab  *next terminal (Esc Shift+Tab: the previous one)$" "$work/help.txt" &&
    grep -q "^  Esc d  *DOS shell$" "$work/help.txt" && grep -q "^  Esc x  *quit$" "$work/help.txt" &&
    grep -q "^  Ctrl+\] Tab  *next terminal (Ctrl+\] Shift+Tab or Ctrl+\] p: previous)$" "$work/help.txt" &&
    grep -q "^  Ctrl+\] d  *DOS shell$" "$work/help.txt" && grep -q "^  Ctrl+\] x  *quit$" "$work/help.txt" &&
    [ "$(awk 'length($0) > 80' "$work/help.txt")" = "" ]
check "--help, with the Esc and Ctrl+] keys of the terminal front end, within 80 columns" $?

echo "$failures failed"
[ "$failures" -eq 0 ]
