#!/usr/bin/env bash
# Runs the timing-sensitive tests (kills, signals, stops, group kills, the
# two-process ring, the end-to-end loads) over and over beside busy loops on
# the same CPUs, as a loaded CI machine would run them. A failure here is a
# fault to find, never one to retry away.
# Usage: stability-trials.sh BUILD_DIR [REPEATS=50] [CPUS=0,1] [BUSY=4] [REGEX]
# A Windows build tree runs under Wine (its own wineserver).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(cd "$1" && pwd)"
repeats="${2:-50}"
cpus="${3:-0,1}"
busy="${4:-4}"
regex="${5:-^(fault_tests|Moments|Instants|Stops|TableMoments|EndToEnd|RunOutcome|LoadOutcome|AbortOnAFullRing|platform\.(CreatorDeath|StopSignal)|transport\.(TwoProcess|Steps/PeerDeath|CrossProcess)|Console\.|ConsoleCli|FastLoadChildTest|LoadDriver|TableTypes|InstalledCopy)}"

if grep -q '^BREVANTO_WINEPREFIX:PATH=' "$dir/CMakeCache.txt" 2>/dev/null; then
  source "$root/scripts/wine-session.sh" "$dir"
fi

pids=()
stop_busy() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_busy EXIT
for ((i = 0; i < busy; i++)); do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  pids+=($!)
done

count="$(ctest --test-dir "$dir" -N -R "$regex" | sed -n 's/^Total Tests: //p')"
echo "== $count tests, each up to $repeats times in a row, on CPUs $cpus beside $busy busy loops"
start=$(date +%s)
status=0
taskset -c "$cpus" ctest --test-dir "$dir" -R "$regex" --repeat "until-fail:$repeats" \
  --parallel 2 --timeout 600 --output-on-failure || status=$?
echo "== $count tests × $repeats: exit $status in $(($(date +%s) - start)) s"
exit "$status"
