#!/usr/bin/env bash
# The whole test suite: a normal build, the same suite under address and
# undefined-behaviour sanitizers, and the threaded tests under thread sanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh --tests
jobs="$(nproc)"

# The rooms' include rules first: a forbidden include fails in a second.
python3 scripts/check_includes.py

run_ctest() {
  local dir="$1"; shift
  ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 300 "$@"
}

echo "== Release build and tests"
bash scripts/build.sh build -DBREVANTO_TESTS=ON -DBREVANTO_BENCH=ON
run_ctest build

echo "== Address + undefined sanitizer build and tests"
bash scripts/build.sh build-asan -DBREVANTO_SANITIZE=address,undefined -DBREVANTO_TESTS=ON -DBREVANTO_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan

echo "== Thread sanitizer build, threaded and two-process tests"
bash scripts/build.sh build-tsan -DBREVANTO_SANITIZE=thread -DBREVANTO_TESTS=ON -DBREVANTO_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$root/tests/tsan.supp" run_ctest build-tsan -L threaded

# --- Windows: the whole product cross-built with MinGW-w64, tested under Wine
bash scripts/test-windows.sh build-win64

# --- Fuzzing: each libFuzzer target for a few seconds, seeded from fuzz/corpus
# (FUZZ_SECONDS=600 bash scripts/fuzz.sh fuzzes for as long as asked).
echo "== Fuzzing smoke run"
FUZZ_SECONDS="${FUZZ_SECONDS:-5}" bash scripts/fuzz.sh

echo "== All suites passed"
