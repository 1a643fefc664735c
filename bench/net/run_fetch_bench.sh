#!/usr/bin/env bash
# Fetches a body from a loopback server with http_fetch (net_bench_fetch)
# beside three anchors run in the same rounds, the commands alternating:
#
#   curl -s -o /dev/null         the floor: the transfer alone, nothing held
#   curl -s -o /dev/shm/FILE     the body held in fresh pages of memory
#   libcurl into memory          net_bench_curl_into_memory, a plain C program
#                                that receives into a buffer realloc doubles
#
# and a fourth reference without any network, net_bench_hold, which only
# appends that many bytes to a Bytes value in 1024-byte blocks.
#
#   bench/net/run_fetch_bench.sh BUILD_DIR [BODY_MIB[,BODY_MIB...]] [ROUNDS] [close]
#
# Sizes default to 256 MiB (a stress test) and 4 MiB (a big real page),
# rounds to 9, each after one warm-up round that is not counted. With
# "close" the server announces no length and ends the body by closing the
# connection. Each command's wall time (to the microsecond, around the whole
# process) is given as median, min and max, with its median peak resident
# set, beside the machine's load before and after.
#
# Goals: at 256 MiB, http_fetch at most 0.6x the libcurl program and at most
# 1.0x curl into /dev/shm, its peak resident set at most 1.3x the body plus
# 32 MiB; at 4 MiB, at most 1.0x the libcurl program.
set -euo pipefail
build=${1:?usage: run_fetch_bench.sh BUILD_DIR [BODY_MIB[,BODY_MIB...]] [ROUNDS] [close]}
sizes=${2:-256,4}
rounds=${3:-9}
mode=${4:-announced}
server=$build/bench/net/net_bench_server
fetch=$build/bench/net/net_bench_fetch
memory=$build/bench/net/net_bench_curl_into_memory
hold=$build/bench/net/net_bench_hold
for tool in "$server" "$fetch" "$memory" "$hold" /usr/bin/time curl; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
shm=/dev/shm/qn-fetch-bench-$$
server_pid=
trap 'if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; fi; rm -rf "$work" "$shm"' EXIT

# One run: "seconds kilobytes" appended to the named file.
measure() {
  local out=$1; shift
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/one" "$@"
  local end=$EPOCHREALTIME
  echo "$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f", e - s}') $(cat "$work/one")" >> "$out"
}
# "median min max" of column $1 of a file.
stats() {
  cut -d' ' -f"$1" "$2" | sort -g | awk '{v[NR]=$1} END {
    m = (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2
    print m, v[1], v[NR]}'
}

IFS=, read -r -a mibs <<< "$sizes"
for mib in "${mibs[@]}"; do
  bytes=$((mib * 1024 * 1024))
  rm -f "$work"/null "$work"/fetch "$work"/shm "$work"/memory "$work"/hold "$work/port"
  server_args=("$bytes" $((4 * (rounds + 1))))
  [[ $mode == close ]] && server_args+=(close)
  "$server" "${server_args[@]}" > "$work/port" &
  server_pid=$!
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  url="http://127.0.0.1:$(cat "$work/port")/body"
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)

  for round in $(seq 0 "$rounds"); do
    # Round 0 warms the caches and is not counted.
    sink=$work; [[ $round == 0 ]] && sink=$work/warm && mkdir -p "$sink"
    measure "$sink/null" curl -s -o /dev/null "$url"
    measure "$sink/fetch" "$fetch" "$url" "$bytes"
    measure "$sink/shm" curl -s -o "$shm" "$url"
    rm -f "$shm"
    measure "$sink/memory" "$memory" "$url" "$bytes"
    measure "$sink/hold" "$hold" "$bytes"
  done
  wait "$server_pid" 2>/dev/null || true
  server_pid=
  load_after=$(cut -d' ' -f1-3 /proc/loadavg)

  echo "body $mib MiB ($mode), $rounds rounds after a warm-up, commands alternating;" \
       "load $load_before before, $load_after after"
  printf '%-26s %9s %9s %9s %13s\n' "" "median s" "min s" "max s" "peak RSS MiB"
  row() {
    read -r med lo hi < <(stats 1 "$work/$2")
    read -r kb _ < <(stats 2 "$work/$2")
    printf '%-26s %9.4f %9.4f %9.4f %13.1f\n' "$1" "$med" "$lo" "$hi" "$(awk -v k="$kb" 'BEGIN {print k / 1024}')"
  }
  row "curl -s -o /dev/null" null
  row "curl -s -o /dev/shm/FILE" shm
  row "libcurl into memory" memory
  row "http_fetch" fetch
  row "holding the body only" hold
  read -r fetch_s _ < <(stats 1 "$work/fetch")
  read -r memory_s _ < <(stats 1 "$work/memory")
  read -r shm_s _ < <(stats 1 "$work/shm")
  read -r fetch_kb _ < <(stats 2 "$work/fetch")
  awk -v f="$fetch_s" -v m="$memory_s" -v s="$shm_s" -v k="$fetch_kb" -v b="$bytes" -v mib="$mib" 'BEGIN {
    limit = (b * 1.3 + 32 * 1048576) / 1048576
    if (mib >= 64) {
      printf "http_fetch / libcurl into memory %.2f (goal <= 0.6); / curl into /dev/shm %.2f (goal <= 1.0)\n", f / m, f / s
    } else {
      printf "http_fetch / libcurl into memory %.2f (goal <= 1.0); / curl into /dev/shm %.2f\n", f / m, f / s
    }
    printf "http_fetch peak RSS %.1f MiB (goal <= %.1f MiB)\n", k / 1024, limit
  }'
  echo
done
