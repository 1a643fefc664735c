#!/usr/bin/env bash
# Compares builds of net_bench_fetch (kept copies of the program from
# different versions of the code) against one loopback server, the programs
# and the libcurl-into-memory reference alternating in every round:
#
#   bench/net/compare_fetch_builds.sh BUILD_DIR BODY_MIB ROUNDS PROGRAM...
#
# BUILD_DIR gives the server and the reference. Each program's wall time is
# given as median [min, max] over the rounds after one warm-up round, with
# its peak resident set and its user + system time.
set -euo pipefail
build=${1:?usage: compare_fetch_builds.sh BUILD_DIR BODY_MIB ROUNDS PROGRAM...}
mib=${2:?body size in MiB}
rounds=${3:?rounds}
shift 3
programs=("$@")
[[ ${#programs[@]} -gt 0 ]] || { echo "no program to compare" >&2; exit 2; }
bytes=$((mib * 1024 * 1024))
work=$(mktemp -d)
server_pid=
trap 'if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

"$build/bench/net/net_bench_server" "$bytes" $(((${#programs[@]} + 1) * (rounds + 1))) > "$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
url="http://127.0.0.1:$(cat "$work/port")/body"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# One run: "seconds kilobytes cpu-seconds" appended to the named file.
measure() {
  local out=$1; shift
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M %U %S" -o "$work/one" "$@"
  local end=$EPOCHREALTIME
  local kb user sys
  read -r kb user sys < "$work/one"
  echo "$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f", e - s}') $kb $(awk -v u="$user" -v y="$sys" 'BEGIN {print u + y}')" >> "$out"
}
# "median [min, max]" of column $1 of a file.
stats() {
  cut -d' ' -f"$1" "$2" | sort -g | awk '{v[NR]=$1} END {
    m = (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2
    printf "%.4f [%.4f, %.4f]", m, v[1], v[NR]}'
}

for round in $(seq 0 "$rounds"); do
  # Round 0 warms the caches and is not counted.
  sink=$work; [[ $round == 0 ]] && sink=$work/warm && mkdir -p "$sink"
  for i in "${!programs[@]}"; do
    measure "$sink/p$i" "${programs[$i]}" "$url" "$bytes"
  done
  measure "$sink/memory" "$build/bench/net/net_bench_curl_into_memory" "$url" "$bytes"
done
wait "$server_pid" 2>/dev/null || true
server_pid=

echo "body $mib MiB, $rounds rounds after a warm-up, programs alternating;" \
     "load $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after"
for i in "${!programs[@]}"; do
  echo "${programs[$i]}: $(stats 1 "$work/p$i") s; peak RSS KiB $(stats 2 "$work/p$i"); cpu s $(stats 3 "$work/p$i")"
done
echo "libcurl into memory: $(stats 1 "$work/memory") s; peak RSS KiB $(stats 2 "$work/memory"); cpu s $(stats 3 "$work/memory")"
