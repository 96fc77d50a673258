#!/bin/bash
# Instructions per byte of every engine on every workload, counted by
# callgrind:  bench/run-callgrind.sh [IPB_BINARY] [BYTES]
#
# Each engine/workload pair runs twice under callgrind: feeding BYTES bytes
# (default: the first 1 MiB of the workload) and feeding none. The difference,
# divided by BYTES, is the cost of the interpretation alone: generating the
# workload and building the engine are the same in both runs. With KEEP=1
# the callgrind outputs stay for callgrind_annotate.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ipb=${1:-$here/../build/bench/ipb/ipb}
bytes=${2:-1048576}
engines=(vthost libvterm libtsm floor)
workloads=(plain colour redraw linefeeds)
[ -x "$ipb" ] || { echo "run-callgrind.sh: no ipb binary at $ipb (build first, or pass its path)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "run-callgrind.sh: valgrind is not installed" >&2; exit 2; }
out=$(mktemp -d)
# KEEP=1 keeps the callgrind outputs for callgrind_annotate.
if [ "${KEEP:-0}" = 1 ]; then echo "callgrind outputs in $out"; else trap 'rm -rf "$out"' EXIT; fi

jobs=()
for e in "${engines[@]}"; do
  for w in "${workloads[@]}"; do
    jobs+=("$e $w $bytes" "$e $w 0")
  done
done
# One callgrind run per job, as many at once as there are processors.
printf '%s\n' "${jobs[@]}" | xargs -P "$(nproc)" -L 1 sh -c '
  out=$1 ipb=$2 e=$3 w=$4 n=$5 name="$1/$3.$4.$5"
  valgrind --tool=callgrind --callgrind-out-file="$name.out" "$ipb" "$e" "$w" "$n" >"$name.log" 2>&1 ||
    { echo "callgrind run failed: $e $w $n" >&2; cat "$name.log" >&2; exit 255; }
' run "$out" "$ipb"
total() { # total instruction count of one callgrind output
  awk '/^(summary|totals):/ { print $2; exit }' "$1"
}
fed() { sed -n 's/^fed \([0-9]*\) bytes$/\1/p' "$1"; }

declare -A ipbValue
printf '\ninstructions per byte (callgrind, %s bytes fed in 4 KiB writes, set-up subtracted)\n' "$bytes"
printf '%-10s' workload
for e in "${engines[@]}"; do printf ' %10s' "$e"; done
printf ' %10s %10s %10s\n' tsm/vthost vterm/vthost vthost/floor
for w in "${workloads[@]}"; do
  printf '%-10s' "$w"
  for e in "${engines[@]}"; do
    full=$(total "$out/$e.$w.$bytes.out"); zero=$(total "$out/$e.$w.0.out"); n=$(fed "$out/$e.$w.$bytes.log")
    ipbValue[$e]=$(awk -v a="$full" -v b="$zero" -v n="$n" 'BEGIN { printf "%.2f", (a - b) / n }')
    printf ' %10s' "${ipbValue[$e]}"
  done
  awk -v v="${ipbValue[vthost]}" -v t="${ipbValue[libtsm]}" -v m="${ipbValue[libvterm]}" -v f="${ipbValue[floor]}" \
    'BEGIN { printf " %9.1fx %9.1fx %9.2fx\n", t / v, m / v, v / f }'
done
