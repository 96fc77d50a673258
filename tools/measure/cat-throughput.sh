#!/bin/bash
# Throughput: `cat` of a 20 MB text file in a terminal of vthost (headless)
# against the same file in a tmux pane of the same size, in the same run.
#   tools/measure/cat-throughput.sh [VTHOST] [MEGABYTES]
# vthost: four sessions start; the first to take a lock (tty1, which is
# opened first) cats the file, the others end at once, and the program ends
# when all four have ended. Its start-up and shutdown, timed with an empty
# file, are subtracted. tmux: a detached 80x50 session whose command cats
# the file and then signals a tmux channel.
set -u
vthost=${1:-build/vthost}
megabytes=${2:-20}
work=$(mktemp -d /tmp/vthost-cat-XXXXXX)
socket="vthost-cat-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work" SHELL=/bin/sh ENV=

# Text with the look of program output: words, numbers, punctuation, 20-100 columns.
awk -v bytes=$((megabytes * 1000000)) 'BEGIN {
    srand(7); split("the quick brown fox jumps over lazy dog error warning value index buffer line", w, " ")
    total = 0
    while (total < bytes) {
        n = 3 + int(rand() * 14); s = sprintf("%06d:", NR++)
        for (i = 0; i < n; i++) s = s " " w[1 + int(rand() * 16)] (rand() < 0.2 ? sprintf("=%d", int(rand() * 100000)) : "")
        print s; total += length(s) + 1
    }
}' > "$work/text"
: > "$work/empty"
size=$(stat -c %s "$work/text")

now() { date +%s.%N; }
run_vthost() {  # run_vthost FILE -> seconds
    rm -rf "$work/lock"
    local start end
    start=$(now)
    "$vthost" --frontend headless --shell "if mkdir '$work/lock' 2>/dev/null; then cat '$1'; fi" > /dev/null 2>&1
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
base=$(run_vthost "$work/empty")
full=$(run_vthost "$work/text")
vthost_seconds=$(awk -v a="$base" -v b="$full" 'BEGIN { print b - a }')

start=$(now)
tmux -L "$socket" new-session -d -x 80 -y 50 "cat '$work/text'; tmux -L '$socket' wait-for -S done; sleep 5"
tmux -L "$socket" wait-for done
end=$(now)
tmux_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')

awk -v size="$size" -v v="$vthost_seconds" -v t="$tmux_seconds" -v b="$base" 'BEGIN {
    printf "file: %.1f MB of text\n", size / 1e6
    printf "vthost headless: %7.3f s  (%6.1f MB/s; start-up and shutdown of %.3f s subtracted)\n", v, size / 1e6 / v, b
    printf "tmux 80x50:      %7.3f s  (%6.1f MB/s)\n", t, size / 1e6 / t
    printf "ratio: vthost is %.2f times as fast as tmux\n", t / v
}'
