#!/usr/bin/env bash
# Sets up, builds the release preset and runs every benchmark; each prints
# its figures beside a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release

build=build/linux-release
# Each Google Benchmark figure is the median of five repetitions.
medians=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
echo "== text toolkit (64 MiB texts; baselines: memmem, memcpy)"
"$build/bench/text/text_bench" "${medians[@]}"
echo "== regex matcher (16 MiB listing page; baseline: a bare PCRE2 JIT loop with its decode and read-back; 11 interleaved rounds, median min max)"
"$build/bench/regex/regex_bench" --benchmark_repetitions=11 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
echo "== http_fetch (256 MiB and 4 MiB bodies; baselines: curl into /dev/null and /dev/shm, a libcurl program into memory)"
bash bench/net/run_fetch_bench.sh "$build" 256,4 9
echo "== start-up to a filled list (anchors: a minimal GTK 3 program doing the same job, a bare GTK window, curl | grep -oP)"
cmake --build --preset linux-release --target app_startup_bench
