#!/bin/bash
# vthost --frontend window under Xvfb: keys typed with xdotool reach the
# shell, and a screenshot of the window matches, pixel for pixel, both a
# headless run that types the same keys and the PNG the same run writes at
# exit; made larger, the window shows the same picture centred; a display
# that goes away (the server ends, the window's client is killed) ends the
# program as Alt+X does, with one line and status 1. Compared:
# the terminal rows 2..49 against the headless run (row 1 holds the measured
# clock, which differs between runs), rows 0..4 (banner, command, answer)
# against the same run's picture (what the shell prints after them may reach
# row 5 before the end); the status row is left out, as
# its markers and clock move on their own. The PNG files show the cursor, as
# the blink phase has it half the time: the screenshots are retaken until
# one matches, and the blink is checked on its own.
# Those comparisons hold whatever the renderer draws, as both sides are its
# pictures; the banner's and the status row's fixed text is also checked
# pixel by pixel against the font file and the palette's DAC values by
# reference_cells, in the window and in both PNG files.
set -u
vthost=$1
reference_cells=$2
font=/usr/share/consolefonts/cp850-8x8.psf.gz
# Yellow, bright white and black on blue (the banner's first line keeps the
# status row's background).
known_cells=("0,0,Launching,14,1" "0,10,Linux,14,1" "50,0,tty1,15,1" "50,4,|,0,1" "50,72,Dos,15,1"
             "50,76,eXit,15,1")
work=$(mktemp -d /tmp/vthost-xvfb-XXXXXX)
failures=0
xvfb=""
program=""
lost_xvfb=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "$lost_xvfb" ] && kill "$lost_xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
check() { if [ "$2" -eq 0 ]; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }

export HOME="$work" SHELL=/bin/sh ENV=
# -noreset: a server that resets when its last client leaves refuses the
# clients that come meanwhile (xdotool, xwd, the program itself).
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp -noreset 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
# A loaded machine may take a while to start the server.
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

cat > "$work/keys" <<KEYS
wait-for #
type echo hello\n
wait-for hello
KEYS
"$vthost" --frontend headless --keys "$work/keys" --snapshot "$work/headless.png" 2> "$work/headless.err"
check "headless run of the same keys" $?

differing() {  # differing A B GEOMETRY: the count of pixels that differ
    convert "$1" -crop "$3" +repage "$work/a.png"
    convert "$2" -crop "$3" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1
}
screenshot() {  # the window at its own scale and at 640x408
    xwd -silent -id "$window" | convert xwd:- "$work/screen.png"
    convert "$work/screen.png" -filter point -resize 640x408 "$work/screen-1x.png"
}
lit() {  # lit GEOMETRY: pixels brighter than 30 % in that part of the 1x screenshot
    convert "$work/screen-1x.png" -crop "$1" +repage -threshold 30% -format '%[fx:int(mean*w*h)]' info:
}

"$vthost" --frontend window --snapshot "$work/exit.png" 2> "$work/window.err" &
program=$!
window=$(timeout 60 xdotool search --sync --name '^vthost$' | head -1)
[ -n "$window" ]
check "the window opens" $?
# Type once the shell's prompt is there (row 3), as the headless run did.
for _ in $(seq 600); do
    screenshot
    [ "$(lit 16x8+0+24)" -gt 0 ] && break
    sleep 0.1
done
xdotool windowfocus --sync "$window"
xdotool type --delay 30 'echo hello'
xdotool key Return
# Then until the window shows what the headless run showed.
for _ in $(seq 600); do
    screenshot
    [ "$(differing "$work/screen-1x.png" "$work/headless.png" 640x384+0+16)" = 0 ] && break
    sleep 0.1
done
size=$(identify -format '%wx%h' "$work/screen.png")
[ "$size" = "1280x816" ] || [ "$size" = "640x408" ]
check "window of 640x408, scaled by a whole number ($size)" $?
# A larger window: the picture at the same scale, centred, black around it,
# drawn again whole once the window has its new size.
scale=$(( ${size%x*} / 640 ))
xdotool windowsize --sync "$window" $((640 * scale + 80)) $((408 * scale + 84))
for _ in $(seq 600); do
    xwd -silent -id "$window" | convert xwd:- "$work/large.png"
    convert "$work/large.png" -crop $((640 * scale))x$((408 * scale))+40+42 +repage -filter point -resize 640x408 \
        "$work/large-1x.png"
    [ "$(differing "$work/large-1x.png" "$work/headless.png" 640x384+0+16)" = 0 ] && break
    sleep 0.1
done
d=$(differing "$work/large-1x.png" "$work/headless.png" 640x384+0+16)
[ "$d" = 0 ]
check "larger window: the picture centred = the headless PNG on rows 2..49 ($d pixels differ)" $?
border=$(convert "$work/large.png" -crop 40x$((408 * scale + 84))+0+0 +repage -threshold 1% -format '%[fx:int(mean*w*h)]' info:)
[ "$border" = 0 ]
check "larger window: black beside the picture ($border lit pixels)" $?
# The cursor blinks as a VGA's does, 8 frames on and 8 off at 70 Hz, in its
# shape: screenshots differ from the PNG (drawn with the cursor shown) by
# nothing or by the cursor's 2 lines of 8 pixels, and both are seen.
shown=0 hidden=0 other=""
for _ in $(seq 40); do
    xwd -silent -id "$window" | convert xwd:- -crop $((640 * scale))x$((408 * scale))+40+42 +repage -filter point \
        -resize 640x408 "$work/blink.png"
    d=$(differing "$work/blink.png" "$work/headless.png" 640x384+0+16)
    case "$d" in
    0) shown=$((shown + 1)) ;;
    16) hidden=$((hidden + 1)) ;;
    *) other="$other $d" ;;
    esac
    [ "$shown" -gt 2 ] && [ "$hidden" -gt 2 ] && break
done
[ "$shown" -gt 0 ] && [ "$hidden" -gt 0 ] && [ -z "$other" ]
check "the cursor blinks in its shape (shown $shown, hidden $hidden times; other differences:${other:- none})" $?
xdotool key alt+x
for _ in $(seq 600); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
wait "$program"
status=$?
program=""
check "Alt+X ends the program with status 0" "$status"


d=$(differing "$work/screen-1x.png" "$work/exit.png" 640x40+0+0)
[ "$d" = 0 ]
check "screenshot = the run's own PNG on rows 0..4 ($d pixels differ)" $?
d=$(differing "$work/screen-1x.png" "$work/headless.png" 640x384+0+16)
[ "$d" = 0 ]
check "screenshot = the headless PNG of the same keys on rows 2..49 ($d pixels differ)" $?
for picture in screen-1x.png exit.png headless.png; do
    "$reference_cells" "$font" "$work/$picture" "${known_cells[@]}" > "$work/reference.txt"
    status=$?
    check "$picture: the banner's and the status row's text as the font file and the DAC say ($(tail -1 "$work/reference.txt"))" $status
    [ "$status" -eq 0 ] || head -40 "$work/reference.txt"
done
# The typed command and its answer are there: the shell rows are not blank.
lit=$(lit 640x24+0+24)
[ "${lit:-0}" -gt 100 ]
check "the shell's rows show text ($lit lit pixels)" $?
# --- the shells end the run: the window keeps their last page (400 lines, as
# the display is left, in the text colours DOS gets back) under a title that
# says so, until a key
"$vthost" --frontend window --shell 'echo last words here' 2> "$work/ended.err" &
program=$!
window=$(timeout 60 xdotool search --sync --name '^vthost: the terminals have ended$' | head -1)
[ -n "$window" ]
check "the shells ended: the title says so" $?
for _ in $(seq 600); do
    xwd -silent -id "$window" | convert xwd:- "$work/ended.png"
    size=$(identify -format '%wx%h' "$work/ended.png")
    [ "$size" = 1280x800 ] || [ "$size" = 640x400 ] && break
    sleep 0.1
done
convert "$work/ended.png" -filter point -resize 640x400 "$work/ended-1x.png"
"$reference_cells" --dos-colours "$font" "$work/ended-1x.png" "0,0,Launching,14,1" "3,0,last,7,0" "3,11,here,7,0" \
    "5,0,Simulation,7,0" "5,20,tty1,7,0" > "$work/reference.txt"
status=$?
check "the shells ended: their last page on 400 lines ($size; $(tail -1 "$work/reference.txt"))" $status
[ "$status" -eq 0 ] || head -40 "$work/reference.txt"
sleep 0.5
kill -0 "$program" 2>/dev/null
check "the shells ended: the window stays until a key" $?
xdotool windowfocus --sync "$window" key a
for _ in $(seq 600); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
wait "$program"
status=$?
program=""
check "a key lets the page go: status $status" "$status"

# --- under a window manager: a window of 1280x800 shows the 408-line
# picture at the largest whole scale that fits (1), centred; Alt+Enter
# fills the screen (1400x1000) keeping the picture's shape, each pixel one
# of the picture's, and a second Alt+Enter gives the window back. Each
# picture is checked cell by cell against the font file and the DAC, with
# the banner's text typed over by nothing (the demonstration ttys)
openbox > "$work/openbox.log" 2>&1 &
window_manager=$!
for _ in $(seq 600); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
"$vthost" --frontend window --tty demo 2> "$work/managed.err" &
program=$!
window=$(timeout 60 xdotool search --sync --name '^vthost$' | head -1)
# Managed once the window manager has given it a state; keys then go to it.
for _ in $(seq 600); do xprop -id "$window" WM_STATE 2>/dev/null | grep -q Normal && break; sleep 0.1; done
xdotool windowsize --sync "$window" 1280 800
managed_cells=("0,0,Launching,14,1" "0,10,Linux,14,1" "3,0,Demonstration,7,0" "50,0,tty1,15,1" "50,72,Dos,15,1")
picture_in() {  # picture_in NAME CROP: the window's picture at 1x, sampled from the screenshot
    for _ in $(seq 600); do
        xwd -silent -id "$window" | convert xwd:- "$work/$1.png"
        convert "$work/$1.png" -crop "$2" +repage -sample 640x408 "$work/$1-1x.png"
        "$reference_cells" "$font" "$work/$1-1x.png" "${managed_cells[@]}" > "$work/$1.txt" && break
        sleep 0.1
    done
}
picture_in window-1280x800 640x408+320+196
size=$(identify -format '%wx%h' "$work/window-1280x800.png")
"$reference_cells" "$font" "$work/window-1280x800-1x.png" "${managed_cells[@]}" > "$work/reference.txt"
as_expected=$?  # taken before the message's $(...) sets $? anew
check "a window of 1280x800 ($size): the picture at 1x, centred, as the font file and the DAC say ($(tail -1 "$work/reference.txt"))" $as_expected
border=$(convert "$work/window-1280x800.png" -crop 320x800+0+0 +repage -threshold 1% -format '%[fx:int(mean*w*h)]' info:)
[ "$border" = 0 ]
check "a window of 1280x800: black beside the picture ($border lit pixels)" $?
xdotool windowactivate --sync "$window"
xdotool key alt+Return
for _ in $(seq 600); do
    [ "$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')" = 1400x1000 ] && break
    sleep 0.1
done
# 1400 wide: 892 of the 1000 lines, from line 54.
picture_in full-screen 1400x892+0+54
size=$(identify -format '%wx%h' "$work/full-screen.png")
"$reference_cells" "$font" "$work/full-screen-1x.png" "${managed_cells[@]}" > "$work/reference.txt"
status=$?
[ "$size" = 1400x1000 ] && [ "$status" = 0 ]
as_expected=$?
check "Alt+Enter: full screen ($size), the picture 1400x892 filling it, as the font file and the DAC say ($(tail -1 "$work/reference.txt"))" $as_expected
lit=$(convert "$work/full-screen.png" -crop 1400x54+0+0 +repage -threshold 1% -format '%[fx:int(mean*w*h)]' info:)
[ "$lit" = 0 ]
check "full screen: black above the picture ($lit lit pixels)" $?
xdotool key alt+Return
for _ in $(seq 600); do
    size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$size" = 1280x800 ] && break
    sleep 0.1
done
[ "$size" = 1280x800 ]
check "Alt+Enter again: the window of 1280x800 back ($size)" $?
xdotool key alt+x
for _ in $(seq 600); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
wait "$program"
program=""
kill "$window_manager" 2>/dev/null
wait "$window_manager" 2>/dev/null

# --- the display goes away under the window: the X server ends, or the
# window's client is killed (as a window manager's "kill" does); each ends
# the program as Alt+X would: its shells hung up, one line, status 1, no core
for how in server-ends window-killed; do
    mkdir -p "$work/$how"
    Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp -noreset 3> "$work/$how/display" 2> "$work/$how/xvfb.log" &
    lost_xvfb=$!
    for _ in $(seq 600); do [ -s "$work/$how/display" ] && break; sleep 0.1; done
    lost_display=":$(cat "$work/$how/display")"
    (cd "$work/$how" && ulimit -c unlimited && exec env DISPLAY="$lost_display" "$vthost" --frontend window \
        --shell "echo \$\$ >> $work/$how/shells; exec sleep 600" 2> err.txt) &
    program=$!
    window=$(DISPLAY="$lost_display" timeout 60 xdotool search --sync --name '^vthost$' | head -1)
    for _ in $(seq 600); do [ "$(wc -l < "$work/$how/shells" 2>/dev/null)" = 4 ] && break; sleep 0.1; done
    if [ "$how" = server-ends ]; then
        kill "$lost_xvfb"
    else
        DISPLAY="$lost_display" xdotool windowkill "$window"
    fi
    for _ in $(seq 600); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    wait "$program"
    status=$?
    program=""
    kill "$lost_xvfb" 2>/dev/null
    wait "$lost_xvfb" 2>/dev/null
    lost_xvfb=""
    shells_left=0
    for shell in $(cat "$work/$how/shells" 2>/dev/null); do kill -0 "$shell" 2>/dev/null && shells_left=$((shells_left + 1)); done
    cores=$(find "$work/$how" -name 'core*' | wc -l)
    [ "$status" = 1 ] && [ "$(cat "$work/$how/err.txt")" = "vthost: the window has lost its display (the X display \"$lost_display\" went away)" ] &&
        [ "$shells_left" = 0 ] && [ "$(wc -l < "$work/$how/shells")" = 4 ] && [ "$cores" = 0 ]
    as_expected=$?  # taken before the message's $(...) sets $? anew
    check "display lost ($how): status $status, $shells_left of 4 shells left, $cores core files, stderr: $(head -c 300 "$work/$how/err.txt")" $as_expected
done

if [ "$failures" -ne 0 ]; then
    mkdir -p /tmp/vthost-xvfb-failed && cp "$work"/*.png "$work"/*.err /tmp/vthost-xvfb-failed/ 2>/dev/null
    echo "pictures kept in /tmp/vthost-xvfb-failed"
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
