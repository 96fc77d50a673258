#!/bin/bash
# Instructions per byte of every engine on every workload, counted by
# callgrind:  bench/run-callgrind.sh [IPB_BINARY] [BYTES] [BYTES_1]
#
# Each engine/workload pair runs under callgrind feeding BYTES bytes (default:
# the first 1 MiB of the workload) in 4 KiB writes, feeding BYTES_1 bytes
# (default 256 KiB) in 1-byte writes, and feeding none. The differences,
# divided by the bytes fed, are the cost of the interpretation alone:
# generating the workload and building the engine are the same in every run.
# With KEEP=1 the callgrind outputs stay for callgrind_annotate; JOBS sets
# how many run at once (default: one per processor).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ipb=${1:-$here/../build/bench/ipb/ipb}
bytes=${2:-1048576}
bytesSingle=${3:-262144}
engines=(vthost libvterm libtsm floor)
workloads=(plain colour redraw linefeeds yes)
[ -x "$ipb" ] || { echo "run-callgrind.sh: no ipb binary at $ipb (build first, or pass its path)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "run-callgrind.sh: valgrind is not installed" >&2; exit 2; }
out=$(mktemp -d)
# KEEP=1 keeps the callgrind outputs for callgrind_annotate.
if [ "${KEEP:-0}" = 1 ]; then echo "callgrind outputs in $out"; else trap 'rm -rf "$out"' EXIT; fi

jobs=()
for e in "${engines[@]}"; do
  for w in "${workloads[@]}"; do
    jobs+=("$e $w $bytes 4096" "$e $w $bytesSingle 1" "$e $w 0 4096")
  done
done
# One callgrind run per job, as many at once as JOBS says.
printf '%s\n' "${jobs[@]}" | xargs -P "${JOBS:-$(nproc)}" -L 1 sh -c '
  out=$1 ipb=$2 e=$3 w=$4 n=$5 chunk=$6 name="$1/$3.$4.$5.$6"
  valgrind --tool=callgrind --callgrind-out-file="$name.out" "$ipb" "$e" "$w" "$n" "$chunk" >"$name.log" 2>&1 ||
    { echo "callgrind run failed: $e $w $n $chunk" >&2; cat "$name.log" >&2; exit 255; }
' run "$out" "$ipb"
total() { # total instruction count of one callgrind output
  awk '/^(summary|totals):/ { print $2; exit }' "$1"
}
fed() { sed -n 's/^fed \([0-9]*\) bytes$/\1/p' "$1"; }

table() { # table BYTES CHUNK LABEL
  local n=$1 chunk=$2
  declare -A ipbValue
  printf '\ninstructions per byte (callgrind, %s bytes fed in %s, set-up subtracted)\n' "$n" "$3"
  printf '%-10s' workload
  for e in "${engines[@]}"; do printf ' %10s' "$e"; done
  printf ' %10s %10s %10s\n' tsm/vthost vterm/vthost vthost/floor
  for w in "${workloads[@]}"; do
    printf '%-10s' "$w"
    for e in "${engines[@]}"; do
      full=$(total "$out/$e.$w.$n.$chunk.out"); zero=$(total "$out/$e.$w.0.4096.out"); got=$(fed "$out/$e.$w.$n.$chunk.log")
      ipbValue[$e]=$(awk -v a="$full" -v b="$zero" -v n="$got" 'BEGIN { printf "%.2f", (a - b) / n }')
      printf ' %10s' "${ipbValue[$e]}"
    done
    awk -v v="${ipbValue[vthost]}" -v t="${ipbValue[libtsm]}" -v m="${ipbValue[libvterm]}" -v f="${ipbValue[floor]}" \
      'BEGIN { printf " %9.1fx %9.1fx %9.2fx\n", t / v, m / v, v / f }'
  done
}
table "$bytes" 4096 "4 KiB writes"
table "$bytesSingle" 1 "1-byte writes"
